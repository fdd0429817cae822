// SPDX-License-Identifier: Apache-2.0
// Runs the camdorvel command as a user would and checks its exit status, its
// output and what reached the services' event files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "EventFiles.h"
#include "ExpectedCatalogue.h"
#include "JsonRecord.h"

// Spawns the built command once or more per test and compares its exit status, its two output
// streams and the event records it left with expected values. RunCamdorvel waits for the child to
// end before it reads anything back, and DecodeRecords then turns event text into records. The
// child inherits this process's environment through environ, so a setenv or unsetenv in a test
// must come before the run it is meant for. The fixture holds the event files that the runs of a
// test share; a loop that expects exactly one record per case has to replace them between cases.
extern char** environ;

namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

// A stream that the caller sent to a path of its own is not read back, so its string stays empty
// whatever the command wrote. A status of -1 also covers a command that could not be started and
// one ended by a signal; no test expects -1, so both fail.
struct CommandResult {
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string out;
    std::string err;
};

// mkstemp replaces the six X in place and creates the file, so the returned name is already taken
// and exists. The descriptor is closed at once because the child opens the file by name. Removing
// the file is left to the caller.
std::string TempPath(const char* stem) {
    std::string path = std::string("/tmp/") + stem + ".XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd >= 0) close(fd);
    return path;
}

// Command line: the launcher (if any) and the command, then args.
std::vector<std::string> CommandLine(const std::vector<std::string>& args) {
    std::vector<std::string> line;
    const std::string launcher = CAMDORVEL_COMMAND_LAUNCHER;
    // Splits the launcher at each '|', so a launcher argument may contain blanks. "a|b" gives "a"
    // from start 0 and "b" from start 2, where no further '|' is found and the end becomes the
    // size, 3; start is then 4 and the loop stops. An empty launcher adds nothing, a trailing '|'
    // adds nothing, and "a||b" has an empty argument in the middle.
    for (size_t start = 0; start < launcher.size();) {
        size_t end = launcher.find('|', start);
        if (end == std::string::npos) end = launcher.size();
        line.push_back(launcher.substr(start, end - start));
        start = end + 1;
    }
    line.push_back(CAMDORVEL_COMMAND);
    line.insert(line.end(), args.begin(), args.end());
    return line;
}

// Runs the command with standard output going to outPath and standard error
// to errPath (temporary files read back into CommandResult::out and ::err
// when empty).
CommandResult RunCamdorvel(const std::vector<std::string>& args, const char* outPath = "",
                           const char* errPath = "") {
    const std::vector<std::string> line = CommandLine(args);
    std::vector<char*> argv;
    // The pointers lead into the strings of line, so line must stay alive and unchanged until the
    // spawn call has returned. The cast is there for the parameter type, as posix_spawnp does not
    // write to the arguments.
    for (const std::string& arg : line) argv.push_back(const_cast<char*>(arg.c_str()));
    // The argument array must end with a null pointer, which is how the callee finds its length.
    argv.push_back(nullptr);

    const bool captureOut = outPath[0] == '\0';
    const std::string outFile = captureOut ? TempPath("camdorvel-out") : outPath;
    const bool captureErr = errPath[0] == '\0';
    const std::string errFile = captureErr ? TempPath("camdorvel-err") : errPath;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The opens happen in the child, on its own descriptors 1 and 2, so the test's output is not
    // redirected. Without O_CREAT the target has to exist already: TempPath has created its file,
    // and /dev/full is a device. The mode of 0 is unused for the same reason.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(), O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY, 0);
    CommandResult result;
    pid_t pid;
    // The p variant searches PATH when argv[0] has no slash, so a launcher can be given by its
    // bare name. The result is an error number, not -1 with errno; on any error the status keeps
    // its initial -1.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int waitStatus;
        // Waiting first means that the child has written all it will write before the files are
        // read below. WEXITSTATUS has a meaning only after WIFEXITED, so a crash leaves -1 instead
        // of a number that could look like an expected status.
        if (waitpid(pid, &waitStatus, 0) == pid && WIFEXITED(waitStatus)) {
            result.status = WEXITSTATUS(waitStatus);
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    // Only files made here are read and removed; a path from the caller, such as /dev/full, is
    // left alone.
    if (captureOut) {
        result.out = ReadFile(outFile);
        unlink(outFile.c_str());
    }
    if (captureErr) {
        result.err = ReadFile(errFile);
        unlink(errFile.c_str());
    }
    return result;
}

// A line that does not decode adds a test failure and is skipped, and the run goes on with the
// remaining lines. Callers therefore still have to check how many records came back before they
// index into the result.
std::vector<EventRecord> DecodeRecords(const std::string& text) {
    bool unterminated;
    std::vector<EventRecord> records;
    for (const std::string& line : SplitLines(text, &unterminated)) {
        EventRecord record;
        std::string error;
        if (DecodeEventRecord(line, &record, &error)) {
            records.push_back(std::move(record));
        } else {
            ADD_FAILURE() << error << ": " << line;
        }
    }
    // A last line without its newline would mean a record that was written only in part, so it
    // fails even if its text decodes.
    EXPECT_FALSE(unterminated);
    return records;
}

class CamdorvelCommandTest : public testing::Test {
  protected:
    void SetUp() override { FreshEventFiles(); }
    void TearDown() override { eventFiles_.reset(); }

    void FreshEventFiles() {
        // The old object has to be gone before the new one is built. Assignment alone would
        // construct the new one first and destroy the old one afterwards, so the old destructor
        // would run on top of the new setup.
        eventFiles_.reset();
        eventFiles_ = std::make_unique<ScopedEventFiles>();
    }

    // The file is read again at each call, so the result is what had been written by then; call it
    // after RunCamdorvel has returned.
    std::string dorvelEvents() const { return ReadFile(eventFiles_->dorvelPath()); }
    std::string selvaneEvents() const { return ReadFile(eventFiles_->selvanePath()); }

  private:
    std::unique_ptr<ScopedEventFiles> eventFiles_;
};

// One rejected command line, without the command's own name, and a part of the message it must
// cause. The number rows sit on the limits of ParseInt: 2147483648 passes the bound inside its
// loop, which allows for INT_MIN, and fails the later check for numbers without a minus, while
// -2147483649 fails inside the loop. The twenty nines are refused at the tenth digit, long before
// the long long could overflow.
struct BadArgumentsCase {
    std::vector<std::string> args;
    const char* named;  // what the one error line must mention
};

// clang-format off
const BadArgumentsCase kBadArguments[] = {
        {{}, "missing command"},
        {{"frob"}, "unknown command 'frob'"},
        {{"--verbose"}, "unknown command '--verbose'"},
        {{"lookup"}, "missing fault number"},
        {{"lookup", "12x"}, "'12x'"},
        {{"lookup", ""}, "''"},
        {{"lookup", "-"}, "'-'"},
        {{"lookup", "+"}, "'+'"},
        {{"lookup", " 927009035"}, "' 927009035'"},
        {{"lookup", "927009035 "}, "'927009035 '"},
        {{"lookup", "0x10"}, "'0x10'"},
        {{"lookup", "9.27e8"}, "'9.27e8'"},
        {{"lookup", "2147483648"}, "'2147483648'"},
        {{"lookup", "-2147483649"}, "'-2147483649'"},
        {{"lookup", "99999999999999999999"}, "'99999999999999999999'"},
        {{"lookup", "1\n2"}, "'1\\x0a2'"},
        {{"lookup", "1\x7f\xc2\x9b\xff"}, "'1\\x7f\\xc2\\x9b\\xff'"},
        {{"lookup", "1", "2"}, "unexpected argument '2'"},
        {{"catalogue", "all"}, "unexpected argument 'all'"},
        {{"report"}, "missing fault number"},
        {{"report", "x1", "--ic", "a"}, "'x1'"},
        {{"report", "927009035"}, "--ic"},
        {{"report", "927009035", "--cam", "1", "--detail", "d"}, "--ic"},
        {{"report", "927009035", "--ic"}, "--ic needs a value"},
        {{"report", "927009035", "--ic", "a", "--cam"}, "--cam needs a value"},
        {{"report", "927009035", "--ic", "a", "--detail"}, "--detail needs a value"},
        {{"report", "927009035", "--ic", "a", "--cam", "one"}, "'one'"},
        {{"report", "927009035", "--ic", "a", "--cam", "2147483648"}, "'2147483648'"},
        {{"report", "927009035", "--ic", "a", "--colour", "red"}, "unknown option '--colour'"},
        {{"report", "927009035", "--ic", "a", "--ic", "b"}, "--ic given twice"},
        {{"report", "927009035", "--ic", "a", "stray"}, "unexpected argument 'stray'"},
        {{"monitor", "907400028", "ae_stats"}, "missing"},
        {{"monitor", "907400028", "ae_stats", "luma", "extra"}, "unexpected argument 'extra'"},
        {{"monitor", "id", "ae_stats", "luma"}, "'id'"},
        {{"version", "--short"}, "unexpected argument '--short'"},
        // The command is named as it was given.
        {{"--help", "report"}, "--help: unexpected argument 'report'"},
        {{"help", "report"}, "camdorvel: help: unexpected argument 'report'"},
        {{"-h", "report"}, "camdorvel: -h: unexpected argument 'report'"},
        {{"--version", "x"}, "unexpected argument 'x'"},
        {{"--versions"}, "unknown command '--versions'"},
        // "--" ends the options; what follows it are operands, even when
        // they look like options.
        {{"lookup", "--"}, "missing fault number"},
        {{"lookup", "--", "1", "2"}, "unexpected argument '2'"},
        {{"lookup", "--ic=a"}, "'--ic=a'"},
        {{"catalogue", "--", "--"}, "unexpected argument '--'"},
        {{"monitor", "--", "907400028", "ae_stats"}, "missing"},
        {{"report", "--", "927009035", "--ic", "a"}, "unexpected argument '--ic'"},
        {{"report", "927009035", "--ic=a", "--", "--cam", "1"}, "unexpected argument '--cam'"},
        {{"report", "--ic", "a", "--"}, "missing fault number"},
        {{"report", "--ic=a", "--cam=1", "927009035", "927009034"}, "unexpected argument '927009034'"},
        // The value of "--name=value" is everything after the first '='.
        {{"report", "927009035", "--ic=a", "--ic", "b"}, "--ic given twice"},
        {{"report", "927009035", "--ic", "a", "--ic="}, "--ic given twice"},
        {{"report", "927009035", "--ic=a", "--cam=one"}, "'one'"},
        {{"report", "927009035", "--ic=a", "--cam="}, "camera id ''"},
        {{"report", "927009035", "--ic=a", "--cam=1=2"}, "'1=2'"},
        {{"report", "927009035", "--cam=1"}, "missing required option --ic"},
        {{"report", "927009035", "--ic=a", "--colour=red"}, "unknown option '--colour=red'"},
        {{"report", "927009035", "--ic=a", "--IC=b"}, "unknown option '--IC=b'"},
        {{"report", "927009035", "--ic=a", "--i=b"}, "unknown option '--i=b'"},
        {{"report", "927009035", "--ic=a", "-x"}, "unknown option '-x'"},
        {{"report", "-x", "--ic", "a"}, "unknown option '-x'"},
        {{"report", "-", "--ic", "a"}, "fault number '-'"},
};
// clang-format on

TEST_F(CamdorvelCommandTest, BadArgumentGetsOneLineAndStatusTwoAndReportsNothing) {
    // The event files are not replaced between cases, since each case must leave them empty. A
    // record that one case lets through therefore fails the cases after it as well; look at the
    // first failure.
    for (const BadArgumentsCase& c : kBadArguments) {
        std::string shown;
        // Brackets make an empty argument visible as [] and show leading or trailing blanks.
        for (const std::string& arg : c.args) shown += " [" + arg + "]";
        const CommandResult result = RunCamdorvel(c.args);
        EXPECT_EQ(result.status, 2) << shown;
        EXPECT_EQ(result.out, "") << shown;
        // rfind with position 0 can match only at the start, so this tests for the prefix without
        // searching the rest of the text.
        EXPECT_EQ(result.err.rfind("camdorvel: ", 0), 0u) << shown << ": " << result.err;
        // Together with the check of the last character, one newline means one line. The row with
        // "1\n2" depends on this: its newline must come out as the four characters \x0a and not
        // break the message in two.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << shown;
        EXPECT_EQ(result.err.back(), '\n') << shown;
        EXPECT_NE(result.err.find(c.named), std::string::npos) << shown << ": " << result.err;
        EXPECT_EQ(dorvelEvents(), "") << shown;
        EXPECT_EQ(selvaneEvents(), "") << shown;
    }
}

// A bad argument is named in full up to 200 shown characters (an escaped byte
// shows as four); a longer one is cut there and followed by "...".
TEST_F(CamdorvelCommandTest, LongBadArgumentIsShownCut) {
    const std::string x200(200, 'x');
    const std::string escaped50 = [] {
        // Each escaped newline takes four shown characters, so fifty of them fill the limit of 200
        // exactly.
        std::string shown;
        for (int i = 0; i < 50; ++i) shown += "\\x0a";
        return shown;
    }();
    // The cases lie on both sides of the limit. The 200th x brings the text to 199 + 1 = 200,
    // which still fits, while a 201st would make 201 and gives the "..." instead. The quotes are
    // not counted, but the dashes of an option are, which leaves room for 198 of the 300 c's after
    // "--".
    struct {
        std::vector<std::string> args;
        std::string err;
    } const cases[] = {
            {{x200}, "camdorvel: unknown command '" + x200 + "' (see camdorvel --help)\n"},
            {{x200 + "y"}, "camdorvel: unknown command '" + x200 + "'... (see camdorvel --help)\n"},
            {{std::string(100000, 'x')},
             "camdorvel: unknown command '" + x200 + "'... (see camdorvel --help)\n"},
            {{std::string(50, '\n')},
             "camdorvel: unknown command '" + escaped50 + "' (see camdorvel --help)\n"},
            {{std::string(51, '\n')},
             "camdorvel: unknown command '" + escaped50 + "'... (see camdorvel --help)\n"},
            // An escape is never split: 199 shown characters leave no room for
            // the next four.
            {{std::string(199, 'x') + "\n"},
             "camdorvel: unknown command '" + std::string(199, 'x') +
                     "'... (see camdorvel --help)\n"},
            {{"lookup", std::string(300, '9')},
             "camdorvel: lookup: fault number '" + std::string(200, '9') +
                     "'... is not a decimal int in [-2147483648, 2147483647]\n"},
            {{"report", "927009035", "--ic=a", "--" + std::string(300, 'c')},
             "camdorvel: report: unknown option '--" + std::string(198, 'c') + "'...\n"},
    };
    for (const auto& c : cases) {
        // Cut to 20 characters, as one of the arguments is 100000 long and would flood a failure
        // message.
        const std::string shown = c.args.back().substr(0, 20);
        const CommandResult result = RunCamdorvel(c.args);
        EXPECT_EQ(result.status, 2) << shown;
        EXPECT_EQ(result.out, "") << shown;
        // The whole text is compared, because the place of the closing quote before the "..."
        // matters here and a search for a part would miss it.
        EXPECT_EQ(result.err, c.err) << shown;
        EXPECT_EQ(dorvelEvents(), "") << shown;
    }
}

TEST_F(CamdorvelCommandTest, LookupPrintsTheCatalogueText) {
    // The sign and the leading zero show that numbers are read as decimal: "0927009034" is
    // 927009034, not octal. -2147483648 is a valid int that the catalogue lacks, so it gives
    // status 1 and not the 2 of a bad argument. The first "--" is dropped wherever it stands,
    // before or after the number.
    struct {
        std::vector<std::string> args;
        int status;
        const char* out;
    } const cases[] = {
            {{"lookup", "927003020"}, 0, "camera load sensor moudle so fail\n"},
            {{"lookup", "+927009035"}, 0, "camera open fail\n"},
            {{"lookup", "0927009034"}, 0, "ois shake\n"},
            {{"lookup", "927008004"}, 1, ""},
            {{"lookup", "-2147483648"}, 1, ""},
            {{"lookup", "--", "927009035"}, 0, "camera open fail\n"},
            {{"lookup", "927009035", "--"}, 0, "camera open fail\n"},
            {{"lookup", "--", "-2147483648"}, 1, ""},
    };
    for (const auto& c : cases) {
        const std::string shown = c.args.back();
        const CommandResult result = RunCamdorvel(c.args);
        EXPECT_EQ(result.status, c.status) << shown;
        EXPECT_EQ(result.out, c.out) << shown;
        // Standard error must be empty exactly when the lookup succeeds; a number without a text
        // has to be explained there, since standard output stays empty.
        EXPECT_EQ(result.err.empty(), c.status == 0) << shown << ": " << result.err;
    }
}

TEST_F(CamdorvelCommandTest, CatalogueListsEveryNumberInAscendingOrder) {
    std::vector<CatalogueEntry> entries(std::begin(kExpectedCatalogue),
                                        std::end(kExpectedCatalogue));
    // Sorts a copy, so the expected table may list its rows in whatever order suits it.
    std::sort(entries.begin(), entries.end(), [](const CatalogueEntry& a, const CatalogueEntry& b) {
        return a.eventNo < b.eventNo;
    });
    std::string expected;
    for (const CatalogueEntry& entry : entries) {
        // Builds the line in the form the command prints, for example 927009035, a tab, "camera
        // open fail" and a newline.
        expected += std::to_string(entry.eventNo) + "\t" + entry.text + "\n";
    }
    const CommandResult result = RunCamdorvel({"catalogue"});
    EXPECT_EQ(result.status, 0);
    // The output is compared as one string, so a missing row, an extra one or one out of order
    // fails.
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.err, "");
}

// Covers the option parsing and the text that is built from it in one go. A number outside the
// catalogue, such as 927008004, is still reported with status 0; only its text is missing from the
// content.
TEST_F(CamdorvelCommandTest, ReportSendsOneRecordAndLogsIt) {
    // The content has two shapes: with a camera id the bracket is followed by a comma and a blank,
    // without one the text follows the bracket directly. A blank stands between the catalogue text
    // and the detail even if either is empty, hence "camera open fail " with no detail and
    // "Info[IC()] " with neither. In the 927009012 case the first "--cam" is the value of
    // --detail, and the second one is the option that takes "-1".
    struct {
        std::vector<std::string> args;
        int eventId;
        std::string content;
        std::string icName;
        std::string logMessage;
    } const cases[] = {
            {{"report", "927009035", "--cam", "1", "--ic", "sensor_a", "--detail", "errno -5"},
             927009035,
             "Info[IC(sensor_a), camId(1)], camera open fail errno -5",
             "sensor_a",
             "eventNo is 927009035, camid is 1, icName is sensor_a"},
            {{"report", "927009035", "--ic", "sensor_a", "--detail", "errno -5"},
             927009035,
             "Info[IC(sensor_a)]camera open fail errno -5",
             "sensor_a",
             "eventNo is 927009035, icName is sensor_a"},
            {{"report", "927009012", "--detail", "--cam", "--cam", "-1", "--ic", "vcm_b"},
             927009012,
             "Info[IC(vcm_b), camId(-1)], actuator init fail --cam",
             "vcm_b",
             "eventNo is 927009012, camid is -1, icName is vcm_b"},
            {{"report", "927008004", "--ic", ""},
             927008004,
             "Info[IC()] ",
             "",
             "eventNo is 927008004, icName is "},
            // Options before the fault number, and values after '='.
            {{"report", "--ic=sensor_a", "--cam=1", "--detail=errno -5", "927009035"},
             927009035,
             "Info[IC(sensor_a), camId(1)], camera open fail errno -5",
             "sensor_a",
             "eventNo is 927009035, camid is 1, icName is sensor_a"},
            {{"report", "927009035", "--ic=", "--detail=a=b"},
             927009035,
             "Info[IC()]camera open fail a=b",
             "",
             "eventNo is 927009035, icName is "},
            {{"report", "927009035", "--ic==x", "--cam=-1"},
             927009035,
             "Info[IC(=x), camId(-1)], camera open fail ",
             "=x",
             "eventNo is 927009035, camid is -1, icName is =x"},
            // A value is taken as it is, even "--" or one with '='.
            {{"report", "927009035", "--detail", "--", "--ic", "--cam=2"},
             927009035,
             "Info[IC(--cam=2)]camera open fail --",
             "--cam=2",
             "eventNo is 927009035, icName is --cam=2"},
            // After "--" a number that looks like an option is the fault
            // number; a negative number is one without "--" too.
            {{"report", "--ic", "vcm_b", "--", "-927009012"},
             -927009012,
             "Info[IC(vcm_b)] ",
             "vcm_b",
             "eventNo is -927009012, icName is vcm_b"},
            {{"report", "-927009012", "--ic", "vcm_b"},
             -927009012,
             "Info[IC(vcm_b)] ",
             "vcm_b",
             "eventNo is -927009012, icName is vcm_b"},
    };
    for (const auto& c : cases) {
        const CommandResult result = RunCamdorvel(c.args);
        EXPECT_EQ(result.status, 0) << c.content;
        EXPECT_EQ(result.out, "") << c.content;
        // Looks for the message within standard error, as the log line may carry more than the
        // message itself.
        EXPECT_NE(result.err.find(c.logMessage), std::string::npos) << result.err;
        const std::vector<EventRecord> records = DecodeRecords(dorvelEvents());
        // An ASSERT, because the next lines index records[0]. It leaves the test, so the cases
        // after a wrong count do not run.
        ASSERT_EQ(records.size(), 1u) << c.content;
        EXPECT_EQ(records[0].service, "dorvel");
        EXPECT_EQ(records[0].eventId, c.eventId);
        // The parameters are compared in order, CONTENT before IC_NAME, so swapping them fails.
        // The extra parentheses keep the macro from taking the commas inside the braces as
        // separators of its own arguments.
        EXPECT_EQ(records[0].params, (Params{{"CONTENT", c.content}, {"IC_NAME", c.icName}}));
        EXPECT_EQ(selvaneEvents(), "");
        // Each case expects exactly one record, so the next one must not find this one's record in
        // its file.
        FreshEventFiles();
    }
}

TEST_F(CamdorvelCommandTest, MonitorSendsOneEvent) {
    // The negative id needs no "--" in front of it, because monitor reads no options and takes its
    // three arguments by position.
    const CommandResult result = RunCamdorvel({"monitor", "-907400028", "ae_stats", "luma"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("ReportEvent: enter"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("ReportEvent: exit"), std::string::npos) << result.err;
    const std::vector<EventRecord> records = DecodeRecords(selvaneEvents());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].service, "selvane");
    EXPECT_EQ(records[0].eventId, -907400028);
    EXPECT_EQ(records[0].params, (Params{{"algo_name", "ae_stats"}, {"monitor_item", "luma"}}));
    // The event belongs to the other service, so the file of the fault reports has to stay empty.
    EXPECT_EQ(dorvelEvents(), "");
}

// With the event file unusable the record goes to standard error; with that
// full as well it goes nowhere, which the status says.
TEST_F(CamdorvelCommandTest, UndeliveredRecordExitsOne) {
    // Each command is paired with the variable that names the event file of the service it reports
    // to.
    struct {
        std::vector<std::string> args;
        const char* variable;
    } const cases[] = {
            {{"report", "927009035", "--ic", "sensor_a"}, "DORVEL_EVENT_FILE"},
            {{"monitor", "907400028", "ae_stats", "luma"}, "SELVANE_EVENT_FILE"},
    };
    for (const auto& c : cases) {
        // The last argument makes setenv replace a value that is already set. The directory does
        // not exist, so the file can be neither opened nor created.
        setenv(c.variable, "/nonexistent-directory/events", 1);
        // The first run leaves standard error working, so the record must turn up there and counts
        // as delivered.
        const CommandResult toStandardError = RunCamdorvel(c.args);
        EXPECT_EQ(toStandardError.status, 0) << c.args[0];
        EXPECT_NE(toStandardError.err.find("{\"service\":"), std::string::npos) << c.args[0];
        // Writes to /dev/full fail for lack of space, so this run has no place left for the
        // record. Its standard error is not captured, and the exit status is the one thing that
        // can still tell.
        EXPECT_EQ(RunCamdorvel(c.args, "", "/dev/full").status, 1) << c.args[0];
        FreshEventFiles();
    }
}

TEST_F(CamdorvelCommandTest, VersionPrintsTextAndNumber) {
    // Expected text and number in the form "text (number)". It is compared exactly, so a new
    // version of the bounded functions needs a change here.
    const std::string vantor = "Zemrik Vantor V100R001C01SPC009B003 (1289)\n";
    // The "--version" row relies on joined string literals, so CAMDORVEL_PROJECT_VERSION must
    // expand to a quoted string. That row expects two lines, while "version" gives only the second
    // of them.
    struct {
        std::vector<std::string> args;
        std::string out;
    } const cases[] = {
            {{"version"}, vantor},
            {{"version", "--"}, vantor},
            // The project's version as the build has it, then the bounded
            // functions' one.
            {{"--version"}, "camdorvel " CAMDORVEL_PROJECT_VERSION "\n" + vantor},
    };
    for (const auto& c : cases) {
        const CommandResult result = RunCamdorvel(c.args);
        EXPECT_EQ(result.status, 0) << c.args[0];
        EXPECT_EQ(result.out, c.out) << c.args[0];
        EXPECT_EQ(result.err, "") << c.args[0];
    }
}

TEST_F(CamdorvelCommandTest, HelpGoesToStandardOutput) {
    for (const char* option : {"--help", "-h", "help"}) {
        const CommandResult result = RunCamdorvel({option});
        EXPECT_EQ(result.status, 0) << option;
        EXPECT_EQ(result.out.rfind("usage: camdorvel", 0), 0u) << option;
        // Beyond the first words, only the usage line of report is pinned down, so the rest of the
        // help can be reworded without touching this test.
        EXPECT_NE(result.out.find("report N --ic NAME [--cam ID] [--detail TEXT]"),
                  std::string::npos);
        EXPECT_EQ(result.err, "") << option;
    }
}

TEST_F(CamdorvelCommandTest, FailedWriteToStandardOutputExitsOne) {
    // These commands print on success. /dev/full can be opened, but writing to it fails, and since
    // the output is buffered the error may show only when the command flushes before it exits. The
    // status must then be 1 although the command itself had finished with 0.
    const std::vector<std::string> printing[] = {{"catalogue"}, {"lookup", "927009035"},
                                                 {"version"},   {"--version"},
                                                 {"--help"},    {"help"}};
    for (const std::vector<std::string>& args : printing) {
        const CommandResult result = RunCamdorvel(args, "/dev/full");
        EXPECT_EQ(result.status, 1) << args[0];
        // Only the start is compared, because the reason after it comes from the system's error
        // text.
        EXPECT_EQ(result.err.rfind("camdorvel: cannot write standard output", 0), 0u)
                << args[0] << ": " << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << args[0];
    }
}

// Without event files the services write their records to standard error,
// beside the log lines: what a first try on a host shows.
TEST(CamdorvelDemoTest, RecordsAndLogLinesAppearOnStandardError) {
    // The variables may be set in the environment the tests were started from, and the child would
    // inherit them. Unlike the tests above, this one has no fixture to set up event files.
    unsetenv("DORVEL_EVENT_FILE");
    unsetenv("SELVANE_EVENT_FILE");
    struct {
        std::vector<std::string> args;
        std::string logMessage;
        std::string service;
        Params params;
    } const cases[] = {
            {{"report", "927009035", "--cam", "1", "--ic", "sensor_a", "--detail", "errno -5"},
             "eventNo is 927009035, camid is 1, icName is sensor_a",
             "dorvel",
             {{"CONTENT", "Info[IC(sensor_a), camId(1)], camera open fail errno -5"},
              {"IC_NAME", "sensor_a"}}},
            {{"monitor", "907400028", "ae_stats", "luma_overflow"},
             "ReportEvent: exit",
             "selvane",
             {{"algo_name", "ae_stats"}, {"monitor_item", "luma_overflow"}}},
    };
    for (const auto& c : cases) {
        const CommandResult result = RunCamdorvel(c.args);
        EXPECT_EQ(result.status, 0);
        EXPECT_NE(result.err.find(c.logMessage), std::string::npos) << result.err;
        // SplitLines fills this in, but it is not checked here: standard error holds log lines as
        // well as records.
        bool unterminated;
        int found = 0;
        for (const std::string& line : SplitLines(result.err, &unterminated)) {
            EventRecord record;
            std::string error;
            // A record is a JSON object on one line, so the opening brace tells it from a log
            // line.
            if (line.rfind("{", 0) != 0) continue;  // a log line
            ASSERT_TRUE(DecodeEventRecord(line, &record, &error)) << error << ": " << line;
            EXPECT_EQ(record.service, c.service);
            EXPECT_EQ(record.params, c.params);
            ++found;
        }
        // Without this count the test would pass when no record appears, because the checks inside
        // the loop would not run at all. It also catches a record that is written twice.
        EXPECT_EQ(found, 1) << result.err;
    }
}

}  // namespace
