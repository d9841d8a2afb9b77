// File maintenance: the pack, its refusals, the question, and the backup archive as
// Info-ZIP's unzip and zipinfo and Python's zipfile read it. Whatever path the command
// takes, the address table is open and shared afterwards.

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <platform/fakes.h>
#include <xbase/error.h>

#include <store/address_book.h>
#include <store/address_module.h>
#include <store/address_rules.h>
#include <store/maintenance.h>
#include "entry_writer.h"
#include "run_program.h"
#include "table_holder.h"
#include "temp_dir.h"
#include "test_paths.h"

namespace {

namespace fs = std::filesystem;
using platform::Answer;
using platform::ButtonSet;
using platform::MessageKind;
using store::MaintenanceOutcome;

using testsupport::linesOf;
using testsupport::qpath;
using testsupport::readBytes;
using testsupport::writeBytes;

// Python's zipfile reads the archive: the names in archive order, then for each
// name=file pair whether the entry holds exactly the file's bytes, then its CRC test.
constexpr const char* kZipfileCheck = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive:
    print('names:' + '|'.join(info.filename for info in archive.infolist()))
    for pair in sys.argv[2:]:
        name, path = pair.split('=', 1)
        with open(path, 'rb') as f:
            print(name + (' same' if archive.read(name) == f.read() else ' differs'))
    print('bad entry:', archive.testzip())
)";

class Maintenance : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = dir.path() / "data";
        fs::create_directory(folder);
        store::AddressBook::create(folder);
        {
            store::AddressBook book(folder);
            book.add("Cole", "Phone: 555-0101");
            book.add("Adams", "adams@example.com\r\nwww.adams.example");
            book.add("Baker", std::string(3000, 'b'));
            book.add("Drake", "Drake's memo");
        }
        openModule();
    }

    void openModule() {
        module = std::make_unique<store::AddressModule>(state, prompter);
        module->setDataFolder(qpath(folder));
        table().open();
        state.entryCount = table().recordCount();
    }

    data::DataSet& table() { return module->addressTable; }
    QString currentName() { return table().fieldByName("NAME").asString(); }
    fs::path archive() const { return folder / store::kArchiveFileName; }

    void deleteEntry(const QString& name) {
        ASSERT_TRUE(table().findKey(name.toUpper()));
        table().deleteRecord();
    }

    uint32_t recordsInFile() { return testsupport::recordsInFile(folder); }

    MaintenanceOutcome run(Answer answer) {
        prompter.queueAnswer(answer);
        return store::runFileMaintenance(*module, prompter);
    }
    // A run that must ask nothing.
    MaintenanceOutcome runRefused() { return store::runFileMaintenance(*module, prompter); }

    // The state every path of the command ends in.
    void expectOpenAndShared() {
        EXPECT_TRUE(table().active());
        EXPECT_FALSE(table().exclusive());
        EXPECT_EQ(table().cursor().shareMode(), xbase::ShareMode::Shared);
        EXPECT_FALSE(table().controlsDisabled());
        // Another program reads it beside us, but cannot have it to itself.
        const auto list = testsupport::runProgram({CARDHOLD_DB_PROGRAM, "info", folder.string()});
        ASSERT_TRUE(list);
        EXPECT_EQ(list->exitCode, 0) << list->output;
        const auto pack = testsupport::runProgram({CARDHOLD_DB_PROGRAM, "pack", folder.string()});
        ASSERT_TRUE(pack);
        EXPECT_NE(pack->exitCode, 0) << pack->output;
    }

    // Entry names as zipinfo lists them, in archive order; nullopt without zipinfo.
    std::optional<std::vector<std::string>> zipinfoNames() {
        const auto listing = testsupport::runProgram({"zipinfo", "-1", archive().string()});
        if (!listing) return std::nullopt;
        EXPECT_EQ(listing->exitCode, 0) << listing->output;
        return linesOf(listing->output);
    }

    // unzip's own test of every entry; false when unzip is missing.
    bool unzipTestPasses() {
        const auto test = testsupport::runProgram({"unzip", "-t", archive().string()});
        if (!test) return false;
        EXPECT_EQ(test->exitCode, 0) << test->output;
        EXPECT_NE(test->output.find("No errors detected"), std::string::npos) << test->output;
        return true;
    }

    // zipfile's report (see kZipfileCheck) on entries paired with files.
    std::optional<std::vector<std::string>> zipfileReport(
        const std::vector<std::pair<std::string, fs::path>>& pairs) {
        std::vector<std::string> command{"/usr/bin/python3", "-c", kZipfileCheck,
                                         archive().string()};
        for (const auto& [name, file] : pairs) command.push_back(name + "=" + file.string());
        const auto report = testsupport::runProgram(command);
        if (!report) return std::nullopt;
        EXPECT_EQ(report->exitCode, 0) << report->output;
        return linesOf(report->output);
    }

    testsupport::TempDir dir;
    fs::path folder;
    store::ProgramState state;
    platform::FakePrompter prompter;
    std::unique_ptr<store::AddressModule> module;
};

TEST_F(Maintenance, FilteredTableIsRefusedUntilTheFilterIsCancelled) {
    deleteEntry("Baker");
    state.nameOnlySearch = true;
    table().setFilter(QStringLiteral("\"A\"$upper(Name)"));
    table().setFiltered(true);
    module->reportTable.setExclusive(false);
    module->reportTable.open();

    EXPECT_EQ(runRefused(), MaintenanceOutcome::RefusedWhileFiltered);
    ASSERT_EQ(prompter.records().size(), 1u);
    const platform::Prompt& refusal = prompter.records()[0].prompt;
    EXPECT_EQ(refusal.kind, MessageKind::Plain);
    EXPECT_EQ(refusal.buttons, ButtonSet::Ok);
    EXPECT_EQ(refusal.text,
              "Cannot reindex filtered database. However,\rdo you want to copy the filtered "
              "RECORD SET to another drive/directory?\r(to copy all records first cancel filter)");
    EXPECT_EQ(recordsInFile(), 4u);  // nothing was packed
    EXPECT_FALSE(fs::exists(archive()));
    EXPECT_TRUE(table().filtered());
    EXPECT_FALSE(module->reportTable.active());  // the end of the command still runs
    expectOpenAndShared();

    table().setFiltered(false);
    EXPECT_EQ(run(Answer::No), MaintenanceOutcome::Packed);
    EXPECT_EQ(recordsInFile(), 3u);
}

TEST_F(Maintenance, AnEntryBeingEditedOrInsertedIsNeverThrownAway) {
    deleteEntry("Baker");
    table().insert();
    table().fieldByName("NAME").setAsString("Evans");

    EXPECT_EQ(runRefused(), MaintenanceOutcome::RefusedWhileEditing);
    EXPECT_EQ(prompter.texts(),
              std::vector<QString>{"Please save or cancel the entry you are editing first."});
    EXPECT_EQ(table().state(), data::DataSetState::Insert);
    EXPECT_EQ(currentName(), "Evans");
    EXPECT_EQ(recordsInFile(), 4u);

    table().post();
    ASSERT_TRUE(table().findKey("ADAMS"));
    table().edit();
    table().fieldByName("INFO").setAsString("moved to Boston");
    EXPECT_EQ(runRefused(), MaintenanceOutcome::RefusedWhileEditing);
    EXPECT_EQ(prompter.records().size(), 2u);  // the same refusal again, nothing asked
    EXPECT_EQ(table().state(), data::DataSetState::Edit);
    EXPECT_EQ(table().fieldByName("INFO").asString(), "moved to Boston");
    table().post();

    // Saved, the entries survive the pack and reach the archive.
    EXPECT_EQ(run(Answer::Yes), MaintenanceOutcome::Archived);
    ASSERT_TRUE(table().findKey("EVANS"));
    ASSERT_TRUE(table().findKey("ADAMS"));
    EXPECT_EQ(table().fieldByName("INFO").asString(), "moved to Boston");
    EXPECT_EQ(recordsInFile(), 4u);
    const auto report = zipfileReport({{"ADDRESS.DBF", folder / "ADDRESS.DBF"}});
    if (!report) GTEST_SKIP() << "python3 is not installed";
    EXPECT_EQ(report->at(1), "ADDRESS.DBF same");
}

TEST_F(Maintenance, PackDropsDeletedEntriesAndNoLeavesTheArchiveAlone) {
    // Whatever the archive holds, answering No must not even read it.
    const std::string oldArchive = "not even a zip archive";
    writeBytes(archive(), oldArchive);
    deleteEntry("Baker");
    const int shown = table().recordCount();
    ASSERT_EQ(state.entryCount, 3);
    module->lookupTable.open();

    EXPECT_EQ(run(Answer::No), MaintenanceOutcome::Packed);
    ASSERT_EQ(prompter.records().size(), 1u);
    const platform::Prompt& question = prompter.records()[0].prompt;
    EXPECT_EQ(question.kind, MessageKind::Confirmation);
    EXPECT_EQ(question.buttons, ButtonSet::YesNo);
    EXPECT_EQ(question.text, "File maintenance completed\rNow create Zip archive (backup) file?");

    EXPECT_EQ(recordsInFile(), 3u);
    EXPECT_EQ(table().recordCount(), shown);
    EXPECT_EQ(state.entryCount, 3);
    EXPECT_FALSE(table().findKey("BAKER"));
    table().first();
    EXPECT_EQ(currentName(), "Adams");
    EXPECT_FALSE(module->lookupTable.active());
    EXPECT_FALSE(module->lookupTable.exclusive());
    EXPECT_EQ(readBytes(archive()), oldArchive);
    expectOpenAndShared();
}

TEST_F(Maintenance, FirstArchiveHoldsTheTableAndMemoFileUnderTheirBareNames) {
    table().setIndexName(QString());  // Natural order survives both closes
    module->reportTable.setExclusive(false);
    module->reportTable.setFilter(QStringLiteral("upper(Name) = \"COLE\""));
    module->reportTable.open();
    module->reportTable.setFiltered(true);

    EXPECT_EQ(run(Answer::Yes), MaintenanceOutcome::Archived);
    const fs::path full = fs::absolute(folder).lexically_normal() / "MGdata.zip";
    ASSERT_EQ(prompter.records().size(), 2u);
    const platform::Prompt& done = prompter.records()[1].prompt;
    EXPECT_EQ(done.kind, MessageKind::Plain);
    EXPECT_EQ(done.text, "Created/Updated Zip archive file: " + qpath(full) +
                             ".\rPlease copy it to an EXTERNAL drive or webspace for safekeeping.");
    EXPECT_FALSE(module->reportTable.active());
    EXPECT_EQ(table().indexName(), "");
    EXPECT_EQ(currentName(), "Cole");
    expectOpenAndShared();

    if (!unzipTestPasses()) GTEST_SKIP() << "unzip is not installed";
    const auto names = zipinfoNames();
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, (std::vector<std::string>{"ADDRESS.DBF", "ADDRESS.fpt"}));
    const auto report = zipfileReport(
        {{"ADDRESS.DBF", folder / "ADDRESS.DBF"}, {"ADDRESS.fpt", folder / "ADDRESS.fpt"}});
    if (!report) GTEST_SKIP() << "python3 is not installed";
    EXPECT_EQ(*report,
              (std::vector<std::string>{"names:ADDRESS.DBF|ADDRESS.fpt", "ADDRESS.DBF same",
                                        "ADDRESS.fpt same", "bad entry: None"}));
}

TEST_F(Maintenance, OnlyChangedFilesReplaceTheirEntries) {
    // Older files, so that a save today is seen as a change even within two seconds.
    const auto hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(folder / "ADDRESS.DBF", hourAgo);
    fs::last_write_time(folder / "ADDRESS.fpt", hourAgo);
    const store::ArchiveRun first = store::archiveAddressTable(*module);
    EXPECT_EQ(first.table.outcome, store::AddOutcome::Added);
    EXPECT_EQ(first.memo.outcome, store::AddOutcome::Added);
    const std::string written = readBytes(archive());

    // Opening and closing the table writes nothing, so nothing is taken again.
    const store::ArchiveRun again = store::archiveAddressTable(*module);
    EXPECT_EQ(again.table.outcome, store::AddOutcome::Unchanged);
    EXPECT_EQ(again.memo.outcome, store::AddOutcome::Unchanged);
    EXPECT_EQ(readBytes(archive()), written);
    expectOpenAndShared();

    ASSERT_TRUE(table().findKey("ADAMS"));
    table().edit();
    table().fieldByName("INFO").setAsString(QString(5000, u'n'));
    table().post();
    const store::ArchiveRun changed = store::archiveAddressTable(*module);
    EXPECT_EQ(changed.table.outcome, store::AddOutcome::Refreshed);
    EXPECT_EQ(changed.memo.outcome, store::AddOutcome::Refreshed);
    expectOpenAndShared();

    const auto names = zipinfoNames();
    if (!names) GTEST_SKIP() << "zipinfo is not installed";
    EXPECT_EQ(names->size(), 2u);  // replaced, never a second entry of a name
    const auto report = zipfileReport(
        {{"ADDRESS.DBF", folder / "ADDRESS.DBF"}, {"ADDRESS.fpt", folder / "ADDRESS.fpt"}});
    if (!report) GTEST_SKIP() << "python3 is not installed";
    EXPECT_EQ(report->at(1), "ADDRESS.DBF same");
    EXPECT_EQ(report->at(2), "ADDRESS.fpt same");
    EXPECT_EQ(report->back(), "bad entry: None");
}

TEST_F(Maintenance, EntriesPutThereByAnotherProgramStay) {
    // Another program's archive, with a note and an old copy under a lower-case name.
    const auto made = testsupport::runProgram(
        {"/usr/bin/python3", "-c",
         "import sys, zipfile\n"
         "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
         "    z.writestr('notes/readme.txt', 'keep me ' * 100)\n"
         "    z.writestr('address.dbf', 'an old copy')\n",
         archive().string()});
    if (!made) GTEST_SKIP() << "python3 is not installed";
    ASSERT_EQ(made->exitCode, 0) << made->output;

    EXPECT_EQ(run(Answer::Yes), MaintenanceOutcome::Archived);
    if (!unzipTestPasses()) GTEST_SKIP() << "unzip is not installed";
    const auto names = zipinfoNames();
    ASSERT_TRUE(names);
    // The old copy was refreshed under its own name; no second table entry appeared.
    EXPECT_EQ(*names, (std::vector<std::string>{"notes/readme.txt", "address.dbf", "ADDRESS.fpt"}));
    const auto report = zipfileReport({{"address.dbf", folder / "ADDRESS.DBF"}});
    ASSERT_TRUE(report);
    EXPECT_EQ(report->at(1), "address.dbf same");
    EXPECT_EQ(report->back(), "bad entry: None");
}

TEST_F(Maintenance, FilesCopiedWithOtherLetterCaseAreArchivedAsTheDiskNamesThem) {
    module.reset();
    fs::rename(folder / "ADDRESS.DBF", folder / "address.dbf");
    fs::rename(folder / "ADDRESS.fpt", folder / "Address.FPT");
    openModule();

    EXPECT_EQ(run(Answer::Yes), MaintenanceOutcome::Archived);
    const auto names = zipinfoNames();
    if (!names) GTEST_SKIP() << "zipinfo is not installed";
    EXPECT_EQ(*names, (std::vector<std::string>{"address.dbf", "Address.FPT"}));
}

// A dBASE III book keeps its memos in ADDRESS.dbt; an ADDRESS.fpt planted beside it,
// linking to a private key, stays out of the backup.
TEST_F(Maintenance, TheBackupTakesTheMemoFileTheTableUsesAndNoLink) {
    module.reset();
    for (const char* name : {"ADDRESS.DBF", "ADDRESS.fpt", "ADDRESS.CDX"})
        fs::remove(folder / name);
    const fs::path table = folder / store::kTableFileName;
    xbase::createTable(table, xbase::parseFieldList(store::kFieldList));
    fs::remove(folder / "ADDRESS.fpt");
    std::string header = readBytes(table);
    header[0] = '\x83';  // dBASE III with memo
    writeBytes(table, header);
    std::string dbt(512, '\0');
    dbt[0] = 1;  // the next free block
    writeBytes(folder / "ADDRESS.dbt", dbt);
    {
        xbase::Cursor cursor;
        xbase::OpenOptions exclusive;
        exclusive.mode = xbase::ShareMode::Exclusive;
        cursor.open(table, exclusive);
        cursor.createIndex(store::kTagName, store::kKeyExpression);
    }
    store::AddressBook(folder).add("Adams", "Memo of Adams");
    writeBytes(dir.path() / "id_rsa", "-----BEGIN PRIVATE KEY-----");
    fs::create_symlink(dir.path() / "id_rsa", folder / "ADDRESS.fpt");
    openModule();

    const store::ArchiveRun run = store::archiveAddressTable(*module);
    EXPECT_EQ(run.table.entryName, "ADDRESS.DBF");
    EXPECT_EQ(run.memo.entryName, "ADDRESS.dbt");
    EXPECT_EQ(readBytes(archive()).find("PRIVATE KEY"), std::string::npos);
    EXPECT_EQ(readBytes(archive()).find("ADDRESS.fpt"), std::string::npos);
    if (const auto names = zipinfoNames()) {
        EXPECT_EQ(*names, (std::vector<std::string>{"ADDRESS.DBF", "ADDRESS.dbt"}));
    }
    expectOpenAndShared();
}

TEST_F(Maintenance, ANonZipArchiveIsReportedAndTheTableStaysUsable) {
    const std::string foreign = "These are my notes, not a zip archive.\n";
    writeBytes(archive(), foreign);
    module->reportTable.setExclusive(false);
    module->reportTable.open();

    try {
        run(Answer::Yes);
        FAIL() << "the archive was taken";
    } catch (const store::ArchiveError& failure) {
        EXPECT_EQ(failure.libraryText(), "Not a zip archive");
        EXPECT_NE(std::string(failure.what()).find(archive().string()), std::string::npos);
    }
    EXPECT_EQ(prompter.records().size(), 1u);  // the question only: no success message
    EXPECT_EQ(readBytes(archive()), foreign);
    EXPECT_TRUE(module->reportTable.active());  // a failure ends the command at once
    expectOpenAndShared();
    EXPECT_EQ(currentName(), "Adams");

    // Still usable: an entry is added and found again.
    table().insert();
    table().fieldByName("NAME").setAsString("Evans");
    table().post();
    EXPECT_TRUE(table().findKey("EVANS"));
}

TEST_F(Maintenance, AReadOnlyArchiveIsReportedAndLeftAsItWas) {
    ASSERT_EQ(run(Answer::Yes), MaintenanceOutcome::Archived);
    ASSERT_EQ(::chmod(archive().c_str(), 0444), 0);
    const std::string before = readBytes(archive());
    deleteEntry("Baker");

    try {
        run(Answer::Yes);
        FAIL() << "a read-only archive was written";
    } catch (const store::ArchiveError& failure) {
        EXPECT_EQ(failure.libraryText(), "Read-only archive");
    }
    EXPECT_EQ(readBytes(archive()), before);
    EXPECT_EQ(recordsInFile(), 3u);  // the pack before it went through
    expectOpenAndShared();
}

TEST_F(Maintenance, AMissingMemoFileIsSkippedAndTheCommandEndsAsUsual) {
    // A table from another program, made without a memo field.
    module.reset();
    for (const char* name : {"ADDRESS.DBF", "ADDRESS.fpt", "ADDRESS.CDX"})
        fs::remove(folder / name);
    {
        xbase::Cursor cursor;
        cursor.open(testsupport::makeAddressTable(folder, "Name,Char,30;LastDate,Date;"));
        testsupport::addEntry(cursor, "Fox");
    }
    openModule();

    EXPECT_EQ(run(Answer::Yes), MaintenanceOutcome::Archived);
    ASSERT_EQ(prompter.texts().size(), 2u);
    EXPECT_TRUE(prompter.texts()[1].startsWith("Created/Updated Zip archive file: "));
    expectOpenAndShared();
    const auto names = zipinfoNames();
    if (!names) GTEST_SKIP() << "zipinfo is not installed";
    EXPECT_EQ(*names, std::vector<std::string>{"ADDRESS.DBF"});
}

TEST_F(Maintenance, APackRefusedByAnotherProgramAsksNothing) {
    // The other process opens the table before we do, so that it takes its own locks.
    module.reset();
    testsupport::TableHolder other(folder / store::kTableFileName, xbase::ShareMode::Shared);
    ASSERT_TRUE(other.ok());
    openModule();
    deleteEntry("Baker");

    EXPECT_THROW(run(Answer::Yes), xbase::Error);
    EXPECT_TRUE(prompter.records().empty());
    EXPECT_FALSE(fs::exists(archive()));
    EXPECT_EQ(recordsInFile(), 4u);
    EXPECT_TRUE(table().active());
    EXPECT_FALSE(table().exclusive());
    EXPECT_FALSE(table().controlsDisabled());
}

TEST_F(Maintenance, ArchivePathIsTheDataFolderMadeAbsolute) {
    module.reset();
    module = std::make_unique<store::AddressModule>(state, prompter);
    module->setDataFolder(QStringLiteral("./books/../cards"));
    EXPECT_EQ(store::archivePath(*module), fs::current_path() / "cards" / "MGdata.zip");
    EXPECT_EQ(store::archiveWrittenMessage("/home/ann/cards/MGdata.zip"),
              "Created/Updated Zip archive file: /home/ann/cards/MGdata.zip.\r"
              "Please copy it to an EXTERNAL drive or webspace for safekeeping.");
}

}  // namespace
