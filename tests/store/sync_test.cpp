// Two-way sync against a real CardDAV server: Radicale on 127.0.0.1, with a "phone" that
// changes cards on the server directly, as another device would.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSslConfiguration>

#include <atomic>
#include <cstdlib>

#include <store/contacts_sync.h>
#include "carddav_client.h"
#include "contacts_fixture.h"
#include "radicale_server.h"
#include "run_program.h"
#include "sync_state.h"
#include "vcard_reader.h"

namespace {

namespace fs = std::filesystem;
using contactstest::crlf;

constexpr const char* kUser = "anna";
constexpr const char* kPassword = "s3cret-Pa55";

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

QString propertyText(const std::string& card, const char* name) {
    const store::vcard::File file = store::vcard::read(card);
    if (file.cards.empty()) return {};
    for (const store::vcard::Property& property : file.cards.front().properties)
        if (property.name == name)
            return store::vcard::text(property, file.cards.front().version());
    return {};
}

const std::string kPhoto =
    "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQEASABIAAD/"
    "2wBDAAMCAgMCAgMDAwMEAwMEBQgFBQQEBQoHBw\r\n"
    " YIDAoMDAsKCwsNDhIQDQ4RDgsLEBYQERMUFRUVDA8XGBYUGBIUFRT/2w==\r\n";

// A card as a phone writes it: a photo, an address, an item label, its own fields.
std::string phoneCard(const std::string& uid, const std::string& family, const std::string& note) {
    return crlf("BEGIN:VCARD\nVERSION:3.0\nPRODID:-//Phone//EN\nUID:" + uid + "\nN:" + family +
                ";Carl;;;\nFN:Carl " + family +
                "\nitem1.TEL:555-0100\nitem1.X-ABLabel:_$!<Mobile>!$_\n"
                "ADR;TYPE=HOME:;;1 Oak St;Springfield;IL;62704;\nX-PHONE-RING:bells\nNOTE:" +
                note + "\n") +
           kPhoto + "END:VCARD\r\n";
}

class SyncTest : public contactstest::ContactsTest {
  protected:
    static void SetUpTestSuite() {
        if (QCoreApplication::instance()) return;
        static int argc = 1;
        static char name[] = "sync_tests";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);  // the requests wait in its event loop
    }

    void SetUp() override {
        ContactsTest::SetUp();
        server = std::make_unique<testsupport::RadicaleServer>(dir / "server");
        server->addUser(kUser, kPassword);
    }

    store::SyncReport sync(const store::SyncControl& control = {}) {
        return store::syncAddressBook(*book, {server->url(), kUser, kPassword, false}, control);
    }

    // Syncs and expects it to go through; the report's text on failure.
    store::SyncReport syncOk() {
        store::SyncReport report = sync();
        EXPECT_FALSE(report.failed()) << report.text();
        return report;
    }

    // The cards on the server by FN, as its own storage holds them.
    std::map<std::string, std::string> serverCards() const {
        std::map<std::string, std::string> cards;
        for (const auto& file : fs::directory_iterator(server->cardFolder(kUser)))
            if (file.path().extension() == ".vcf") {
                const std::string card = fileText(file.path());
                cards[propertyText(card, "FN").toStdString()] = card;
            }
        return cards;
    }

    // What another device does: write or delete a card on the server.
    store::carddav::Client phone() const {
        return store::carddav::Client(
            {QUrl(QString::fromStdString(server->url())), kUser, kPassword, false});
    }

    QUrl bookUrl() const { return QUrl(QString::fromStdString(server->addressBookUrl(kUser))); }

    store::carddav::FetchedCard cardNamed(store::carddav::Client& client, const std::string& fn) {
        QStringList hrefs;
        for (const auto& card : client.listCards(bookUrl()).cards) hrefs << card.href;
        for (auto& card : client.fetchCards(bookUrl(), hrefs))
            if (propertyText(card.data.toStdString(), "FN").toStdString() == fn) return card;
        ADD_FAILURE() << "no card " << fn << " on the server";
        return {};
    }

    void changeOnServer(const std::string& fn, const std::string& from, const std::string& to) {
        auto client = phone();
        const auto card = cardNamed(client, fn);
        std::string data = card.data.toStdString();
        ASSERT_NE(data.find(from), std::string::npos) << data;
        data.replace(data.find(from), from.size(), to);
        const int status =
            client.putCard(bookUrl(), card.href, QByteArray::fromStdString(data), card.etag).status;
        EXPECT_TRUE(status >= 200 && status < 300) << status;
    }

    void putNewOnServer(const std::string& uid, const std::string& data) {
        EXPECT_EQ(phone()
                      .putCard(bookUrl(),
                               QString::fromStdString(server->addressBookUrl(kUser) + uid + ".vcf"),
                               QByteArray::fromStdString(data), {})
                      .status,
                  201);
    }

    void deleteOnServer(const std::string& fn) {
        auto client = phone();
        const auto card = cardNamed(client, fn);
        EXPECT_EQ(client.deleteCard(bookUrl(), card.href, card.etag).status, 200);
    }

    void pack() {
        book.reset();
        xbase::Cursor table;
        xbase::OpenOptions exclusive;
        exclusive.mode = xbase::ShareMode::Exclusive;
        table.open(store::AddressBook::tablePath(folder()), exclusive);
        table.pack();
        table.close();
        book = std::make_unique<store::AddressBook>(folder());
    }

    std::unique_ptr<testsupport::RadicaleServer> server;
};

TEST_F(SyncTest, FirstSyncGoesBothWaysAndALostStateFileAddsNothing) {
    add("Baker, Ann", "Cell: 555-1234\r\nann@example.org");
    add("Both, Sides", "Work: 555-9999");
    putNewOnServer("carl", phoneCard("carl", "Carter", "met in Oslo"));
    // The same entry as a card already: found, not sent again.
    putNewOnServer("both",
                   crlf("BEGIN:VCARD\nVERSION:3.0\nUID:both\nFN:Both, Sides\nN:Both;Sides;;;\n"
                        "TEL;TYPE=WORK:555-9999\nNOTE:Work: 555-9999\nEND:VCARD\n"));

    store::SyncReport report = syncOk();
    EXPECT_EQ(report.addressBook, server->addressBookUrl(kUser));  // found from the base address
    EXPECT_EQ(report.uploaded, 1);
    EXPECT_EQ(report.downloaded, 1);
    EXPECT_EQ(report.matched, 1);
    EXPECT_EQ(entries().at("Carter, Carl"),
              "1 Oak St\r\nSpringfield, IL 62704\r\nCell: 555-0100\r\nmet in Oslo");
    const auto cards = serverCards();
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(propertyText(cards.at("Baker, Ann"), "NOTE"), "Cell: 555-1234\nann@example.org");
    const std::string state = fileText(store::sync::statePath(folder()));
    EXPECT_EQ(state.find(kPassword), std::string::npos);
    EXPECT_EQ(state.find(kUser + std::string(":")), std::string::npos);

    report = syncOk();
    EXPECT_EQ(report.unchanged, 3) << report.text();
    EXPECT_EQ(report.uploaded + report.downloaded + report.cardsUpdated + report.entriesUpdated, 0);

    // A token the server no longer knows: everything is listed again, nothing moves.
    auto saved = store::sync::readState(store::sync::statePath(folder()));
    ASSERT_TRUE(saved && !saved->syncToken.isEmpty());
    saved->syncToken = "http://radicale.org/ns/sync/0000";
    store::sync::writeState(store::sync::statePath(folder()), *saved);
    EXPECT_EQ(syncOk().unchanged, 3);

    fs::remove(store::sync::statePath(folder()));
    report = syncOk();
    EXPECT_EQ(report.matched, 3) << report.text();
    EXPECT_EQ(report.uploaded + report.downloaded, 0) << report.text();
    EXPECT_EQ(serverCards().size(), 3u);
    EXPECT_EQ(entries().size(), 3u);

    // Without sync-collection the ETags come from a PROPFIND: the same cards.
    auto client = phone();
    EXPECT_EQ(client.listCards(bookUrl()).cards.size(), 3u);
}

TEST_F(SyncTest, EveryChangeAndDeletionOnEitherSideReachesTheOther) {
    for (const char* name :
         {"Edit, Here", "Rename, Me", "Delete, Here", "Edit, There", "Delete, There"})
        add(name, std::string("Phone: 555-0000\r\nabout ") + name);
    syncOk();
    auto client = phone();
    const QString renamedHref = cardNamed(client, "Rename, Me").href;

    book->setMemo("Edit, Here", "Phone: 555-1111\r\nnew text here");
    book->rename("Rename, Me", "Renamed, Now");
    book->remove("Delete, Here");
    changeOnServer("Edit, There", "about Edit\\, There", "changed on the phone");
    deleteOnServer("Delete, There");
    putNewOnServer("new-one", crlf("BEGIN:VCARD\nVERSION:4.0\nUID:new-one\nFN:New "
                                   "One\nEMAIL:new@example.com\nEND:VCARD\n"));
    const uint32_t records = book->table().physicalRecordCount();

    const store::SyncReport report = syncOk();
    EXPECT_EQ(report.cardsUpdated, 2) << report.text();
    EXPECT_EQ(report.cardsDeleted, 1);
    EXPECT_EQ(report.entriesUpdated, 1);
    EXPECT_EQ(report.entriesDeleted, 1);
    EXPECT_EQ(report.downloaded, 1);
    EXPECT_EQ(report.uploaded, 0);

    const auto cards = serverCards();
    EXPECT_EQ(cards.size(), 4u);
    EXPECT_EQ(propertyText(cards.at("Edit, Here"), "NOTE"), "Phone: 555-1111\nnew text here");
    EXPECT_EQ(propertyText(cards.at("Edit, Here"), "TEL"), "555-1111");
    ASSERT_TRUE(cards.count("Renamed, Now"));
    EXPECT_EQ(propertyText(cards.at("Renamed, Now"), "N"), "Renamed;Now;;;");
    EXPECT_EQ(cardNamed(client, "Renamed, Now").href, renamedHref);  // the same card
    EXPECT_FALSE(cards.count("Delete, Here"));

    const auto local = entries();
    EXPECT_EQ(local.at("Edit, There"), "Phone: 555-0000\r\nchanged on the phone");
    EXPECT_FALSE(local.count("Delete, There"));
    EXPECT_EQ(local.at("New One"), "Email: new@example.com");
    // The deleted entry is still in the table, recoverable until a pack.
    EXPECT_EQ(book->table().physicalRecordCount(), records + 1);
    EXPECT_NE(std::find(report.lines.begin(), report.lines.end(),
                        "\"Delete, There\": deleted on the server, so deleted here (it can be "
                        "recovered until the next pack)."),
              report.lines.end())
        << report.text();

    EXPECT_EQ(syncOk().unchanged, 4);
}

TEST_F(SyncTest, APackBetweenSyncsKeepsEveryEntryWithItsCard) {
    for (int i = 0; i < 8; ++i)
        add("Entry " + std::to_string(i), "Phone: 555-000" + std::to_string(i));
    syncOk();
    book->remove("Entry 1");
    book->remove("Entry 4");
    syncOk();                 // their cards go
    book->remove("Entry 2");  // deleted, then packed away before the next sync
    book->setMemo("Entry 5", "Phone: 555-5555");
    book->rename("Entry 6", "Entry six");
    book->setMemo("Entry six", "renamed and changed");  // found by its place between the others
    pack();
    ASSERT_EQ(book->table().physicalRecordCount(), 5u);

    const store::SyncReport report = syncOk();
    EXPECT_EQ(report.cardsDeleted, 1) << report.text();
    EXPECT_EQ(report.cardsUpdated, 2);
    EXPECT_EQ(report.unchanged, 3);
    EXPECT_EQ(report.uploaded + report.downloaded, 0);
    const auto cards = serverCards();
    EXPECT_EQ(cards.size(), 5u);
    EXPECT_EQ(propertyText(cards.at("Entry 5"), "NOTE"), "Phone: 555-5555");
    EXPECT_EQ(propertyText(cards.at("Entry six"), "NOTE"), "renamed and changed");
    EXPECT_EQ(syncOk().unchanged, 5);
}

TEST_F(SyncTest, BothSidesChangedKeepsTheEntryAndAddsTheServersCopy) {
    add("Baker, Ann", "Phone: 555-1234\r\nfirst");
    syncOk();
    book->setMemo("Baker, Ann", "Phone: 555-1234\r\nchanged here");
    changeOnServer("Baker, Ann", "first", "changed on the phone");

    const store::SyncReport report = syncOk();
    EXPECT_EQ(report.conflicts, 1);
    EXPECT_NE(std::find(report.lines.begin(), report.lines.end(),
                        "\"Baker, Ann\": changed here and on the server; the server's version was "
                        "added as \"Baker, Ann (server copy)\"."),
              report.lines.end())
        << report.text();
    const auto local = entries();
    EXPECT_EQ(local.at("Baker, Ann"), "Phone: 555-1234\r\nchanged here");
    EXPECT_EQ(local.at("Baker, Ann (server copy)"), "Phone: 555-1234\r\nchanged on the phone");
    const auto cards = serverCards();
    EXPECT_EQ(propertyText(cards.at("Baker, Ann"), "NOTE"), "Phone: 555-1234\nchanged here");
    EXPECT_EQ(propertyText(cards.at("Baker, Ann (server copy)"), "NOTE"),
              "Phone: 555-1234\nchanged on the phone");
    EXPECT_EQ(syncOk().unchanged, 2);
}

TEST_F(SyncTest, APhonesCardEditedHereKeepsItsPhotoAndEverythingElse) {
    putNewOnServer("carl", phoneCard("carl", "Carter", "met in Oslo"));
    syncOk();
    book->setMemo("Carter, Carl",
                  "1 Oak St\r\nSpringfield, IL 62704\r\nCell: 555-0199\r\nmet in Oslo");
    EXPECT_EQ(syncOk().cardsUpdated, 1);
    const std::string card = serverCards().at("Carter, Carl");
    EXPECT_EQ(propertyText(card, "PHOTO"), propertyText(phoneCard("carl", "Carter", ""), "PHOTO"));
    for (const char* kept :
         {"UID:carl", "ADR;TYPE=HOME:;;1 Oak St;Springfield;IL;62704;", "X-PHONE-RING:bells"})
        EXPECT_NE(card.find(kept), std::string::npos) << kept << "\n" << card;
    EXPECT_EQ(propertyText(card, "TEL"), "555-0199");
    EXPECT_EQ(card.find("0100"), std::string::npos) << card;
    // The card's address and the memo's lines are not doubled on the way back.
    changeOnServer("Carter, Carl", "X-PHONE-RING:bells", "X-PHONE-RING:chimes");
    const store::SyncReport report = syncOk();
    EXPECT_EQ(report.entriesUpdated + report.cardsUpdated, 0);
    EXPECT_EQ(report.unchanged, 1);
    EXPECT_EQ(entries().at("Carter, Carl"),
              "1 Oak St\r\nSpringfield, IL 62704\r\nCell: 555-0199\r\nmet in Oslo");
}

TEST_F(SyncTest, RefusalsSayWhatIsWrongAndNeverShowThePassword) {
    add("Baker, Ann", "");
    store::SyncReport report =
        store::syncAddressBook(*book, {server->url(), kUser, "wrong", false});
    EXPECT_EQ(report.failure, "The server at 127.0.0.1 refused the user name or password.");
    EXPECT_TRUE(report.passwordRefused);
    EXPECT_FALSE(fs::exists(store::sync::statePath(folder())));
    EXPECT_TRUE(serverCards().empty());

    EXPECT_TRUE(store::needsPlainHttpConfirmation("http://192.0.2.1/dav/"));
    EXPECT_FALSE(store::needsPlainHttpConfirmation(server->url()));
    report = store::syncAddressBook(*book, {"http://192.0.2.1/dav/", kUser, kPassword, false});
    EXPECT_EQ(report.failure,
              "Plain http:// would send the password and the cards to 192.0.2.1 "
              "unencrypted. Use https://, or confirm plain http for this server.");
    report = store::syncAddressBook(
        *book, {"https://anna:s3cret-Pa55@example.org/", kUser, kPassword, false});
    EXPECT_EQ(report.text().find(kPassword), std::string::npos) << report.text();
    EXPECT_TRUE(report.failed());
    server->addUser("bob", "pw", false);  // an account without an address book
    report = store::syncAddressBook(*book, {server->url(), "bob", "pw", false});
    EXPECT_EQ(report.failure, "The account at " + server->url() + "bob/ has no address book yet.");
}

// Certificates are checked: a server whose certificate nothing vouches for is refused,
// and once the certificate is trusted the same server syncs.
TEST_F(SyncTest, HttpsGoesOnlyToAServerWithATrustedCertificate) {
    const fs::path data = fs::path(CARDHOLD_TEST_DATA_DIR) / "sync";
    testsupport::RadicaleServer secure(
        dir / "secure",
        testsupport::RadicaleServer::Tls{data / "server-cert.pem", data / "server-key.pem"});
    secure.addUser(kUser, kPassword);
    add("Baker, Ann", "Phone: 555-1234");
    store::SyncReport report =
        store::syncAddressBook(*book, {secure.url(), kUser, kPassword, false});
    EXPECT_EQ(report.failure.rfind("The certificate of 127.0.0.1 cannot be trusted: ", 0), 0u)
        << report.text();
    EXPECT_TRUE(serverCards().empty());

    QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    trusting.addCaCertificates(QString::fromStdString((data / "server-cert.pem").string()));
    QSslConfiguration::setDefaultConfiguration(trusting);
    report = store::syncAddressBook(*book, {secure.url(), kUser, kPassword, false});
    EXPECT_EQ(report.uploaded, 1) << report.text();
}

TEST_F(SyncTest, AServerStoppedPartWayLeavesNothingForTheNextSyncToDoTwice) {
    for (int i = 0; i < 30; ++i)
        add("Entry " + std::to_string(i), "Phone: 555-" + std::to_string(1000 + i));
    putNewOnServer("carl", phoneCard("carl", "Carter", "met in Oslo"));
    std::atomic<bool> cancel{false};
    store::SyncControl control;
    control.cancel = &cancel;
    control.progress = [&](const store::SyncProgress& progress) {
        if (progress.step == "Syncing" && progress.done == 5) cancel = true;
    };
    store::SyncReport report = sync(control);
    EXPECT_TRUE(report.cancelled) << report.text();
    EXPECT_EQ(report.failure, "The sync was cancelled.");

    control.cancel = nullptr;
    control.progress = [&](const store::SyncProgress& progress) {
        if (progress.step == "Syncing" && progress.done == 12) server->stop();
    };
    report = sync(control);
    ASSERT_TRUE(report.failed());
    EXPECT_EQ(report.failure.rfind("Cannot reach " + server->addressBookUrl(kUser), 0), 0u)
        << report.failure;

    server->start();
    report = syncOk();
    EXPECT_GT(report.uploaded, 0);
    EXPECT_EQ(serverCards().size(), 31u);
    EXPECT_EQ(entries().size(), 31u);
    report = syncOk();
    EXPECT_EQ(report.unchanged, 31) << report.text();
}

TEST_F(SyncTest, CardholdDbSyncTakesThePasswordFromAFileOrTheEnvironmentOnly) {
    add("Baker, Ann", "Phone: 555-1234");
    book.reset();
    const std::string passwordFile = (dir / "password").string();
    std::ofstream(passwordFile) << kPassword << "\n";
    const auto db = [&](std::vector<std::string> args) {
        args.insert(args.begin(), CARDHOLD_DB_PROGRAM);
        return testsupport::runProgram(args, {}, std::chrono::seconds(60)).value();
    };
    auto run = db({"sync", folder().string(), server->addressBookUrl(kUser), "--user", kUser,
                   "--password-file", passwordFile});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("1 entry sent"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(kPassword), std::string::npos);

    run = db({"sync", folder().string(), server->url(), "--user", kUser, "--password", kPassword});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.output.find(kPassword), std::string::npos) << run.output;

    setenv("CARDHOLD_PASSWORD", "wrong", 1);
    run = db({"sync", folder().string(), server->url(), "--user", kUser});
    unsetenv("CARDHOLD_PASSWORD");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("refused the user name or password"), std::string::npos)
        << run.output;
}

}  // namespace
