// The built program end to end: answers piped in, the report and the exit
// status out, and the ends a run can come to.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_program.h"
#include "support.h"
#include "thermopt/audit.h"
#include "thermopt/plan.h"

using thermopt_test::can_drop_privileges;
using thermopt_test::directory_listing;
using thermopt_test::file_exists;
using thermopt_test::input_kind;
using thermopt_test::nobody;
using thermopt_test::read_file;
using thermopt_test::run_options;
using thermopt_test::run_program;
using thermopt_test::run_result;
using thermopt_test::write_file;

namespace {

// The tests read this directory's files while the working directory is a scratch one, so a
// relative path here would be looked up in the wrong place.
const std::string golden_dir = THERMOPT_GOLDEN_DIR;
// Names the default report file, so it fits only runs without an -o that names another file.
// EndsOfARun also takes its presence anywhere in the output as the sign of success, which is why
// the test for it must hold exactly when the status is 0.
const std::string closing = "\n\nThe results have been written to printout.txt...\n";
const std::string out_of_range = "\nAn input was out of range! Please try again.\n\n";
// The terminal sequence that resets colours and attributes. Each ending listed in EndsOfARun
// closes with it, the ones by signal included, so that a terminal is not left in the program's
// colours.
const std::string normal_text = "\x1b[0m";

// The sizes are compared first because they are unsigned: with a text shorter than the end, the
// subtraction would wrap to a huge position and compare would throw std::out_of_range. An empty
// end matches any text.
bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The fixture for the TEST_F cases below. The helper is a member, and protected, because TEST_F
// derives a class from the fixture for each test: that gives both protection tests access to it,
// and gives it access to dir_.
class Program : public thermopt_test::ScratchDirectory {
protected:
    // The cases of ReportFileKeepsItsProtections that need another user's
    // file (`other_users`), or the others.
    void report_file_protections(bool other_users);
};

TEST_F(Program, AnswersFromAFile) {
    // One C ends each of the three screens. No answer is changed on the way, so the report must
    // equal the stored one for the default house byte for byte.
    const run_result run = run_program({input_kind::text, "C\nC\nC\n"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file("printout.txt"), read_file(golden_dir + "/default_report.txt"));
    // The sequence before the closing message moves the cursor home and clears the screen, so the
    // message stands alone on the last screen.
    EXPECT_TRUE(ends_with(run.printed, "\x1b[H\x1b[2J" + closing + normal_text));
    EXPECT_EQ(run.reason, "");
}

// Standard output that is no terminal gets the screens at 80x25, byte for
// byte as they always were.
TEST_F(Program, PipedSessionKeepsItsBytes) {
    // Items 1 to 6 are on the first screen, 7 to 12 on the second and 13 to 17 on the third, with
    // a C after each group. Item 11 is typed before item 7, so the stored session also covers
    // answers given out of their numbered order.
    const run_result run =
        run_program({input_kind::text, "3 12\nC\n11 1\n7 3\nC\n16 1.5\n17 5\nC\n"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.printed, read_file(golden_dir + "/piped_session.txt"));
}

TEST_F(Program, TwoChangedAnswers) {
    const run_result run = run_program({input_kind::text, "3 12\nC\n11 1\nC\nC\n"});
    EXPECT_EQ(run.status, 0);
    const std::string report = read_file("printout.txt");
    // The newline ends the searched text so that the value is matched whole: without it a report
    // saying 120 would pass for 12. The two sentences looked for further down are advice that
    // follows from the changed answers, so the answers are seen to reach the calculation as well
    // as the listing.
    EXPECT_NE(report.find(" attic insul inches:  12\n"), std::string::npos);
    EXPECT_NE(report.find(" drafts: (1) well sealed \n"), std::string::npos);
    EXPECT_NE(report.find("The existing attic insulation is adequate."), std::string::npos);
    EXPECT_NE(report.find("The existing infiltration rate is low enough."), std::string::npos);
}

// Every way a run ends: its status, what it prints on standard output and
// standard error, and what it leaves of an earlier report.
TEST_F(Program, EndsOfARun) {
    const std::string typed_default = "";
    // Each row is one complete run. The refused rows also pin how numbers are limited before they
    // are reported: -1e9 appears as -32768 and 1e39 as 32767, the ends of a 16-bit integer, while
    // the item number 99999999999 matches no item and draws no message at all.
    const struct {
        const char* name;
        // Filled by position: the kind of input, the typed text, the file size limit in bytes, the
        // signal to send, and whether the current directory is removed. Fields left out at the end
        // keep their defaults, so a new field put in the middle of run_options would shift the
        // meaning of these rows.
        run_options options;
        // The exit status, or -1 when a signal ended the run; `signal` is then its number, and 0
        // otherwise. A row therefore tells a program that caught SIGINT and exited by itself from
        // one that really died of it, which is what a calling shell looks at.
        int status;
        int signal;
        bool new_report;
        // Only the end is compared, but it holds one out-of-range message for each refused item.
        // With 6 closed rooms, items 3, 7 and 13 are refused and three messages follow the cleared
        // screen: the rooms take 6 * 120 = 720 of 700 square feet. One room in a house of 120 is
        // refused too, so equality counts as taking the whole.
        std::string printed_end;
        std::string reason;  // all of standard error
    } cases[] = {
        {"empty input", {input_kind::text, ""}, 0, 0, true, closing + normal_text, ""},
        {"input closed",
         {input_kind::closed, ""},
         3,
         0,
         false,
         "\x1b[H\x1b[2J" + normal_text,
         "thermopt: standard input: Bad file descriptor\n"},
        {"input a directory",
         {input_kind::directory, ""},
         3,
         0,
         false,
         "\x1b[H\x1b[2J" + normal_text,
         "thermopt: standard input: Is a directory\n"},
        {"end of input inside an entry",
         {input_kind::text, "C\nC\n16"},
         1,
         0,
         false,
         out_of_range + normal_text,
         "thermopt: item 16, story height: 0 is outside 1 to 4 whole stories\n"},
        {"two answers out of range",
         {input_kind::text, "1 150\n2 -1e9\nC\nC\nC\n"},
         1,
         0,
         false,
         "\x1b[H\x1b[2J" + out_of_range + out_of_range + normal_text,
         "thermopt: item 1, daytime temperature: 150 is outside 40 to 100\n"
         "thermopt: item 2, nighttime temperature: -32768 is outside 40 to 100\n"},
        {"huge item and value",
         {input_kind::text, "C\nC\n99999999999 5\n13 1e39\n"},
         1,
         0,
         false,
         out_of_range + normal_text,
         "thermopt: item 13, heated square feet: 32767 is outside 100 to 30000\n"},
        {"closed rooms take the whole house",
         {input_kind::text, "6 1\nC\nC\n13 120\nC\n"},
         1,
         0,
         false,
         "\x1b[H\x1b[2J" + out_of_range + normal_text,
         "thermopt: item 13, heated square feet: 1 closed room of 120 square feet takes the "
         "whole 120 square feet\n"},
        {"closed rooms beyond the house, and two answers",
         {input_kind::text, "6 6\n3 40\nC\n7 9\nC\n13 700\nC\n"},
         1,
         0,
         false,
         "\x1b[H\x1b[2J" + out_of_range + out_of_range + out_of_range + normal_text,
         "thermopt: item 3, attic insulation inches: 40 is outside 0 to 18\n"
         "thermopt: item 7, fuel type: 9 is outside 1 to 4\n"
         "thermopt: item 13, heated square feet: 6 closed rooms of 120 square feet take the "
         "whole 700 square feet\n"},
        {"report cut short",
         {input_kind::text, "", 1000},
         2,
         0,
         false,
         "Disk error..." + normal_text,
         "\nthermopt: printout.txt: cannot write: File too large\n"},
        {"no room for a single byte",
         {input_kind::text, "", 0},
         2,
         0,
         false,
         "Disk error..." + normal_text,
         "\nthermopt: printout.txt: cannot write: File too large\n"},
        {"current directory removed",
         {input_kind::text, "", RLIM_INFINITY, 0, true},
         2,
         0,
         false,
         "Disk error..." + normal_text,
         "\nthermopt: printout.txt: cannot create: No such file or directory\n"},
        {"interrupted on screen 1",
         {input_kind::text, "", RLIM_INFINITY, SIGINT},
         -1,
         SIGINT,
         false,
         normal_text,
         "\nthermopt: interrupted; no report was written\n"},
        {"terminated on screen 1",
         {input_kind::text, "", RLIM_INFINITY, SIGTERM},
         -1,
         SIGTERM,
         false,
         normal_text,
         "\nthermopt: interrupted; no report was written\n"},
        {"hung up on screen 1",
         {input_kind::text, "", RLIM_INFINITY, SIGHUP},
         -1,
         SIGHUP,
         false,
         normal_text,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, since a successful run replaces it and the next case needs a
        // known text to compare with.
        write_file("printout.txt", "the earlier report\n");
        const run_result run = run_program(c.options);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.signal, c.signal);
        // Any difference from the earlier text counts as a new report, so a truncated or
        // half-written file would fail the cases that expect none.
        EXPECT_EQ(read_file("printout.txt") != "the earlier report\n", c.new_report);
        // The exact listing shows that the run left no temporary file beside the report, whichever
        // way it ended.
        EXPECT_EQ(directory_listing("."), "printout.txt\n");
        // On failure the last 200 characters are shown. The size is tested first because size() -
        // 200 would wrap for a shorter output and substr would throw.
        EXPECT_TRUE(ends_with(run.printed, c.printed_end))
            << run.printed.substr(run.printed.size() > 200 ? run.printed.size() - 200 : 0);
        // Checked in both directions: a successful run must announce its file, and a failed one
        // must not claim results anywhere in its output, even before an error message.
        EXPECT_EQ(run.printed.find(closing) != std::string::npos, c.status == 0);
        EXPECT_EQ(run.reason, c.reason);
    }
}

// What a run does to the report file it finds: as opening it by name would,
// without ever leaving a report cut short or a temporary file behind.
TEST_F(Program, ReportFileKeepsItsProtections) { report_file_protections(false); }

// The same for another user's files, which only root can make.
TEST_F(Program, ReportFileKeepsItsProtectionsAgainstAnotherUser) {
    // Giving a file to another user takes root's rights, so without them the cases cannot be set
    // up and are reported as skipped, not as passed.
    if (!can_drop_privileges()) {
        GTEST_SKIP() << "the tests run as an ordinary user, who cannot make another user's file";
    }
    report_file_protections(true);
}

// Both tests walk the same table, and `other_users` picks the rows each one runs. Each row gets a
// directory of its own, is prepared there, has the directory's mode set, is run, and is then
// judged by the file's bytes, its mode and the listing. The assertions and the skip in here return
// from this function only, so the tests call it as their last statement.
void Program::report_file_protections(bool other_users) {
    const std::string earlier = "the earlier report\n";
    const std::string report = read_file(golden_dir + "/default_report.txt");
    // Creates a report with an exact mode and owner. The text goes in first, because an ordinary
    // user could not write it once the mode is 0444. The mode is set by chmod, as the umask would
    // take bits away from one given at creation. The lambda must return void, since ASSERT_EQ
    // leaves by a plain return.
    const auto make = [&](const char* name, mode_t mode, uid_t owner) {
        write_file(name, earlier);
        ASSERT_EQ(chmod(name, mode), 0);
        // An ordinary user makes only files of its own here, so no chown is tried that the system
        // would refuse.
        if (owner != geteuid()) {
            ASSERT_EQ(chown(name, owner, owner), 0);
        }
    };
    // the user the run is made as, and its own files; nobody runs a copy of
    // the program that it can reach wherever the checkout lies
    if (can_drop_privileges()) {
        std::string why;
        if (thermopt_test::program_for_nobody(why).empty()) {
            GTEST_SKIP() << "the runs as nobody are skipped: " << why;
        }
    }
    // The owner given to the files that the run should own. When root runs the tests, the program
    // runs as nobody, so its own files must belong to nobody; otherwise they belong to whoever
    // runs the tests.
    const uid_t me = can_drop_privileges() ? nobody : geteuid();
    const struct {
        const char* name;
        // Compared with `other_users`, so a row runs in exactly one of the two tests.
        bool needs_other_user;
        // Runs inside the row's own directory, so the names it uses are relative. It holds
        // references to `make` and `me`, which is sound because the table does not outlive this
        // function.
        std::function<void()> prepare;
        rlim_t file_size_limit;
        // Decides whether the report can be replaced by renaming. With 0555 no temporary file can
        // be created in the directory. With 01777, the sticky bit, nobody may create one but may
        // not rename it over a file that belongs to another user. Writable reports in such
        // directories must therefore be written in place.
        mode_t directory_mode;
        int status;
        std::string reason;   // a part of standard error, or "" for none
        // Null where the run leaves no regular file to read, as when a directory stands under the
        // report's name. The link rows name the other end of the link, so the text is looked for
        // where the link leads.
        const char* written;  // the file the report ends up in
        // For the short write in place this is the first 1000 bytes of the new report: the old
        // text is already gone when the size limit is reached, and the run must report that with
        // status 2.
        std::string bytes;    // what it holds after the run
        // The rows that start from a file expect the mode that `make` gave it, so a replacement
        // has to carry the old permissions over. The exception is missing.txt, which the run
        // itself creates through the dangling link.
        mode_t mode;          // its mode after the run
        std::string listing;  // the directory after the run
    } cases[] = {
        {"private report stays private", false, [&] { make("printout.txt", 0600, me); },
         RLIM_INFINITY, 0777, 0, "", "printout.txt", report, 0600, "printout.txt\n"},
        {"read-only report refused", false, [&] { make("printout.txt", 0444, me); }, RLIM_INFINITY,
         0777, 2, "printout.txt: cannot write: Permission denied", "printout.txt", earlier, 0444,
         "printout.txt\n"},
        {"another user's report refused", true, [&] { make("printout.txt", 0644, 0); },
         RLIM_INFINITY, 0777, 2, "printout.txt: cannot write: Permission denied", "printout.txt",
         earlier, 0644, "printout.txt\n"},
        {"symbolic link followed", false,
         [&] {
             // The mode 0640 belongs to the target. If the report were renamed over the link
             // itself, target.txt would keep its earlier text and the link would be gone, and both
             // are checked.
             make("target.txt", 0640, me);
             ASSERT_EQ(symlink("target.txt", "printout.txt"), 0);
         },
         RLIM_INFINITY, 0777, 0, "", "target.txt", report, 0640, "printout.txt\ntarget.txt\n"},
        {"dangling link creates its target", false,
         [&] { ASSERT_EQ(symlink("missing.txt", "printout.txt"), 0); }, RLIM_INFINITY, 0777, 0, "",
         "missing.txt", report, 0644, "missing.txt\nprintout.txt\n"},
        {"hard link kept", false,
         [&] {
             // Two names for one file. Renaming a new file over printout.txt would leave
             // second.txt with the earlier text, so finding the report under second.txt proves
             // that the file was written in place.
             make("printout.txt", 0664, me);
             ASSERT_EQ(link("printout.txt", "second.txt"), 0);
         },
         RLIM_INFINITY, 0777, 0, "", "second.txt", report, 0664, "printout.txt\nsecond.txt\n"},
        {"another user's writable report in a sticky directory written in place", true,
         [&] { make("printout.txt", 0666, 0); }, RLIM_INFINITY, 01777, 0, "", "printout.txt",
         report, 0666, "printout.txt\n"},
        {"writable report in a read-only directory written in place", false,
         [&] { make("printout.txt", 0644, me); }, RLIM_INFINITY, 0555, 0, "", "printout.txt",
         report, 0644, "printout.txt\n"},
        {"short write in place reported", false, [&] { make("printout.txt", 0644, me); }, 1000,
         0555, 2, "printout.txt: cannot write: File too large", "printout.txt",
         report.substr(0, 1000), 0644, "printout.txt\n"},
        {"no report can be made in a read-only directory", false, [] {}, RLIM_INFINITY, 0555, 2,
         "printout.txt: cannot create: Permission denied", nullptr, "", 0, ""},
        {"a directory where the report goes", false,
         [&] { ASSERT_EQ(mkdir("printout.txt", 0755), 0); }, RLIM_INFINITY, 0777, 2,
         "printout.txt: cannot write: Is a directory", nullptr, "", 0, "printout.txt\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_other_user != other_users) {
            continue;
        }
        // `c` refers to an element of the array, so the pointer difference is the row's index and
        // names its directory: the first row runs in dir_/0. The numbers of rows left to the other
        // test are simply not used.
        const std::string dir = dir_ + "/" + std::to_string(&c - cases);
        ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
        // The mode passed to mkdir is reduced by the umask, 0777 to 0755 under 022, so it is set
        // again exactly. Under 0755 a run as nobody could not create files in root's directory.
        ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        c.prepare();
        // Comes after prepare(), because an ordinary user could no longer create the row's files
        // in a directory of mode 0555.
        ASSERT_EQ(chmod(dir.c_str(), c.directory_mode), 0);
        if (geteuid() == 0) {
            // as nobody, a directory of root's that is not writable for others
            ASSERT_EQ(chown(dir.c_str(), 0, 0), 0);
        }
        run_options options;
        // A write past this limit fails with "File too large". The system also raises SIGXFSZ,
        // which kills a process by default, so the expected exit status 2 means that the run
        // survives the signal and reports the error.
        options.file_size_limit = c.file_size_limit;
        // Permission checks do not stop root, so the rows that expect a refusal would succeed if
        // root made the run. Dropping to nobody makes the modes count.
        options.as_nobody = can_drop_privileges();
        const run_result run = run_program(options);
        EXPECT_EQ(run.status, c.status);
        // The text on standard output follows from the status alone: the closing message for 0,
        // the disk error for the rest.
        EXPECT_EQ(run.printed.find(c.status == 0 ? closing : "Disk error...") != std::string::npos,
                  true);
        if (c.reason.empty()) {
            EXPECT_EQ(run.reason, "");
        } else {
            // A part is enough here, while a row without a reason requires standard error to be
            // completely empty.
            EXPECT_NE(run.reason.find(c.reason), std::string::npos) << run.reason;
        }
        if (c.written != nullptr) {
            EXPECT_EQ(read_file(c.written), c.bytes);
            struct stat info = {};
            ASSERT_EQ(stat(c.written, &info), 0);
            // stat() follows links, so for the symbolic link this is the target's mode. The mask
            // drops the file type bits: a regular file of mode 0600 has st_mode 0100600, and
            // 0100600 & 07777 is 0600.
            EXPECT_EQ(info.st_mode & 07777, c.mode);
        }
        EXPECT_EQ(directory_listing("."), c.listing);
        struct stat info = {};
        // lstat() looks at the link itself, where stat() would report its target. The rows are
        // chosen by the word "link" in their names, and "symbolic" or "dangling" at the start
        // decides which kind is expected, so renaming a row can change or drop its checks.
        if (lstat("printout.txt", &info) == 0 &&
            std::string(c.name).find("link") != std::string::npos) {
            EXPECT_EQ(S_ISLNK(info.st_mode), std::string(c.name).find("symbolic") == 0 ||
                                                 std::string(c.name).find("dangling") == 0);
            if (std::string(c.name) == "hard link kept") {
                // Both names must still lead to one file. A count of 1 would mean that the run had
                // replaced printout.txt and separated it from second.txt.
                EXPECT_EQ(info.st_nlink, 2U);
            }
        }
        // Makes the directory writable again, since an ordinary user cannot delete entries from
        // one of mode 0555 and the scratch directory could then not be emptied.
        ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }
}

#ifdef THERMOPT_CALL_LOG_SHIM
// The lines of the call log that a run left, one call each.
std::vector<std::string> call_log() {
    std::vector<std::string> lines;
    const std::string text = read_file("calls.log");
    // Splits at newlines without adding an empty entry for the newline that ends the last line:
    // "a\nb\n" gives two lines. If the last newline is missing, the rest of the text becomes the
    // last line, as substr cuts an overlong count, and `at` then jumps to the end to stop the
    // loop.
    for (std::string::size_type at = 0; at < text.size();) {
        const auto end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// Whether `line` is a call on a temporary file beside `target`.
bool on_temporary(const std::string& line, const std::string& call, const std::string& target) {
    // A temporary name is the target's name, a dot and six characters, which are not themselves
    // examined. For "write" and printout.txt the start has 5 + 1 + 12 + 1 = 19 characters, so a
    // matching line has 25. A line for printout.txt itself has 18 and does not match.
    const std::string start = call + " " + target + ".";
    return line.size() == start.size() + 6 && line.compare(0, start.size(), start) == 0;
}

// Options for a run with the shim loaded ahead of the C library, which lets it see the program's
// file calls. The log's name is relative, so it lands in the test's directory and has to be
// removed before a listing is compared. An empty `raise_at` leaves the third variable unset, and
// no signal is raised.
run_options logged(std::vector<std::string> args, const std::string& raise_at = "") {
    run_options options;
    options.args = std::move(args);
    options.environment = {"LD_PRELOAD=" THERMOPT_CALL_LOG_SHIM, "THERMOPT_CALL_LOG=calls.log"};
    if (!raise_at.empty()) {
        options.environment.push_back("THERMOPT_RAISE_AT_FSYNC=" + raise_at);
    }
    return options;
}

// A file is replaced by writing all of the new text to a temporary file
// beside it, syncing that to the disk, and only then renaming it over the
// old one; the old name is never written.
TEST_F(Program, ReplacementWritesSyncsThenRenames) {
    write_file("houses.csv", "id\na\n");
    const struct {
        const char* name;
        std::vector<std::string> args;
        // In the order in which the run replaces them, the report before the page: the checks
        // below require each file to be finished before the next one's last write.
        std::vector<std::string> targets;
    } cases[] = {
        {"report", {}, {"printout.txt"}},
        {"report and page", {"--html", "page.html"}, {"printout.txt", "page.html"}},
        {"batch results", {"--batch", "houses.csv", "-o", "results.csv"}, {"results.csv"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case without the previous log, so that calls of an earlier run cannot be
        // counted for this one.
        unlink("calls.log");
        for (const std::string& target : c.targets) {
            write_file(target, "earlier\n");
        }
        const run_result run = run_program(logged(c.args));
        EXPECT_EQ(run.status, 0) << run.reason;
        const std::vector<std::string> calls = call_log();
        std::size_t after = 0;  // the files are replaced one after the other
        for (const std::string& target : c.targets) {
            SCOPED_TRACE(target);
            // These are positions in the log, and 0 also stands for "not found". That is enough: a
            // missing sync fails last_write < sync, a missing rename fails sync < renamed, and a
            // missing write is caught by the separate count.
            std::size_t last_write = 0;
            std::size_t writes = 0;
            std::size_t sync = 0;
            std::size_t renamed = 0;
            for (std::size_t i = 0; i < calls.size(); ++i) {
                if (on_temporary(calls[i], "write", target)) {
                    last_write = i;
                    ++writes;
                } else if (on_temporary(calls[i], "fsync", target)) {
                    // A later sync overwrites an earlier one, as with the writes, so the order is
                    // judged between the last call of each kind. A write after the final sync
                    // would put last_write above sync and fail.
                    sync = i;
                } else if (calls[i].compare(0, 7 + target.size(), "rename " + target) == 0 &&
                           calls[i].size() == 7 + 2 * target.size() + 8 &&
                           calls[i].compare(calls[i].size() - target.size() - 1, target.size() + 1,
                                            " " + target) == 0) {
                    // The line has to read "rename", the temporary name, then the target. Its
                    // length is 7 for "rename ", the target twice, and 8 for the dot, the six
                    // characters and the space: for printout.txt that is 7 + 24 + 8 = 39. A rename
                    // of the target to some other name does not pass.
                    renamed = i;
                }
                // Checked for each line of the log, so a single direct write to the old name fails
                // even if a proper replacement follows it.
                EXPECT_NE(calls[i], "write " + target);
            }
            EXPECT_GT(writes, 0U);
            // "At most" and not "less than", because the first file starts with `after` at 0 and
            // its only write may be the very first line of the log.
            EXPECT_LE(after, last_write);
            EXPECT_LT(last_write, sync);
            EXPECT_LT(sync, renamed);
            // The next file's last write has to come after this rename, which shows that the files
            // are replaced one by one and not all prepared first.
            after = renamed;
            EXPECT_NE(read_file(target), "earlier\n");
        }
    }
}

// An interrupt in the middle of writing a report or a page: the temporary
// file is removed, the earlier file kept, and the run ends by the signal,
// saying what it has written.
TEST_F(Program, InterruptWhileWritingLeavesTheEarlierFile) {
    const std::string report = read_file(golden_dir + "/default_report.txt");
    const std::string no_report = "\nthermopt: interrupted; no report was written\n";
    const struct {
        const char* name;
        std::vector<std::string> args;
        // The first number is the signal's: 2 for SIGINT, 15 for SIGTERM, 1 for SIGHUP. Without a
        // second number the first sync is meant, which is the report's. "2,2" therefore lets the
        // report be finished and interrupts at the page's sync, when its text is still in a
        // temporary file.
        std::string raise_at;  // SIGNAL[,NTH fsync]
        int signal;
        // All of standard error. It is empty for SIGHUP, after which the run ends without a word.
        std::string reason;
        std::string report_after;
        // Empty in the rows that do not ask for a page; the check then expects the page that was
        // there before.
        std::string page_after;
    } cases[] = {
        {"report, SIGINT", {}, "2", SIGINT, no_report, "earlier\n", ""},
        {"report, SIGTERM", {}, "15", SIGTERM, no_report, "earlier\n", ""},
        {"report, SIGHUP", {}, "1", SIGHUP, "", "earlier\n", ""},
        {"page, SIGINT",
         {"--html", "page.html"},
         "2,2",
         SIGINT,
         "\nthermopt: interrupted; the report was written, the page was not\n",
         report,
         "earlier page\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("printout.txt", "earlier\n");
        write_file("page.html", "earlier page\n");
        const run_result run = run_program(logged(c.args, c.raise_at));
        // The log would otherwise show up in the exact listing below.
        unlink("calls.log");
        EXPECT_EQ(run.signal, c.signal);
        EXPECT_EQ(run.reason, c.reason);
        EXPECT_EQ(read_file("printout.txt"), c.report_after);
        EXPECT_EQ(read_file("page.html"), c.page_after.empty() ? "earlier page\n" : c.page_after);
        EXPECT_EQ(directory_listing("."), "page.html\nprintout.txt\n");
    }

    // with the report of the calibrated house asked for, the word says
    // whether it was written too
    write_file("printout.txt", "earlier\n");
    write_file("printout-calibrated.txt", "earlier calibrated\n");
    // The second sync is the calibrated report's, so the plain report is already in place when the
    // signal comes. The new text of the one and the earlier text of the other are both checked, to
    // hold the message to what really happened.
    const run_result calibrated = run_program(
        logged({"--bills=" THERMOPT_BILLS_DIR "/house.csv", "--calibrated-report"}, "2,2"));
    unlink("calls.log");
    EXPECT_EQ(calibrated.signal, SIGINT);
    // Only the end is compared, so other lines may come before it on standard error.
    EXPECT_TRUE(ends_with(calibrated.reason,
                          "\nthermopt: interrupted; the report was written, "
                          "the calibrated report was not\n"))
        << calibrated.reason;
    EXPECT_EQ(read_file("printout.txt"), report);
    EXPECT_EQ(read_file("printout-calibrated.txt"), "earlier calibrated\n");
    unlink("printout-calibrated.txt");

    // rewritten in place (a second hard link), the report can be cut short,
    // and the word says so
    write_file("printout.txt", "earlier\n");
    // With a second name the report cannot be replaced by a rename without separating the two, so
    // it is written in place and the signal meets the real file. No content is checked here,
    // because the message itself promises none.
    ASSERT_EQ(link("printout.txt", "second.txt"), 0);
    const run_result run = run_program(logged({}, "2"));
    unlink("calls.log");
    EXPECT_EQ(run.signal, SIGINT);
    EXPECT_EQ(run.reason,
              "\nthermopt: interrupted; printout.txt was being rewritten and may be incomplete\n");
}
#endif

// Interrupts at random moments of a whole run, as a user's Ctrl-C or a
// service manager's SIGTERM lands: never a temporary file left beside the
// report or the results, and the word on standard error always says what
// became of the file, which then holds the whole text or its earlier one.
TEST_F(Program, InterruptsAtRandomMomentsLeaveNoTemporaryFile) {
    // Row 12 reads "12,62", so the temperatures run from 60 to 69. Three thousand rows give the
    // batch enough work for a signal to find it at different stages.
    std::string rows = "id,daytime_temp\n";
    for (int i = 0; i < 3000; ++i) {
        rows += std::to_string(i) + ",6" + std::to_string(i % 10) + "\n";
    }
    write_file("houses.csv", rows);
    const std::string report = read_file(golden_dir + "/default_report.txt");
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* file;
        // An empty word is accepted after any signal, for instance when it arrives before the
        // program has set up its handling. After SIGHUP nothing but the empty word is accepted.
        std::vector<std::string> words;          // each ending the run with the file earlier
        std::vector<std::string> written_words;  // each ending it with the file whole
    } runs[] = {
        {"the screens' report",
         {},
         "printout.txt",
         {"", "\nthermopt: interrupted; no report was written\n"},
         {"", "\nthermopt: interrupted; the report was written\n"}},
        {"the batch's results",
         {"--batch", "houses.csv", "-o", "results.csv"},
         "results.csv",
         {"", "\nthermopt: interrupted; results.csv is unchanged\n"},
         {"", "\nthermopt: interrupted; results.csv was written\n"}},
    };
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    // A fixed start gives the same sequence of delays each time. The moment a signal really lands
    // still depends on how the system schedules the run, so the outcomes may differ.
    unsigned seed = 26;
    int interrupted = 0;
    for (const auto& r : runs) {
        SCOPED_TRACE(r.name);
        // The results of a batch have no stored copy to compare with. The first interrupted run
        // that finished its file supplies the text, and the later ones must match it.
        std::string whole;
        for (int i = 0; i < 150; ++i) {
            write_file(r.file, "earlier\n");
            // Created before the fork, because the signal can strike the child before it opens the
            // file. Without this, the words of the previous run would be read as this one's.
            write_file("err.txt", "");
            // The signals take turns, so each of the three is sent in 50 of the 150 runs.
            const int sig = signals[i % 3];
            // The program is started by hand here because the signal has to be sent while it is
            // running, after a delay chosen by the test.
            const pid_t pid = fork();
            if (pid == 0) {
                // Reading /dev/null gives the end of input at once, which for the screens means
                // that all the default answers are kept, as the "empty input" case of EndsOfARun
                // shows.
                const int in = open("/dev/null", O_RDONLY);
                const int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
                dup2(in, STDIN_FILENO);
                dup2(in, STDOUT_FILENO);
                dup2(err, STDERR_FILENO);
                // execv takes pointers to non-const characters but does not change them, so the
                // casts are harmless. The strings outlive the call, and the list must end with the
                // null pointer added after the arguments.
                std::vector<char*> argv = {const_cast<char*>(thermopt_test::program.c_str())};
                for (const std::string& arg : r.args) {
                    argv.push_back(const_cast<char*>(arg.c_str()));
                }
                argv.push_back(nullptr);
                execv(argv[0], argv.data());
                // Reached only if execv failed. _exit ends the child without running the test
                // program's exit handlers or writing its copied output buffers a second time. The
                // parent sees a normal exit with the file still at its earlier text, which it
                // counts as a failure.
                _exit(127);
            }
            // Unsigned arithmetic wraps modulo 2^32 by definition, where a signed seed would
            // overflow. The low bits of such a generator repeat quickly, so 8 of them are dropped
            // before a delay of 0 to 3999 microseconds is taken. The first step from 26 gives
            // 2921604939, and a delay of 519.
            seed = seed * 1103515245U + 12345U;
            usleep((seed >> 8) % 4000);
            // If the run is already over, its process still waits to be collected by waitpid, so
            // the number cannot yet belong to another process and the signal has no effect.
            kill(pid, sig);
            int status = 0;
            waitpid(pid, &status, 0);
            const std::string said = read_file("err.txt");
            const std::string after = read_file(r.file);
            SCOPED_TRACE("run " + std::to_string(i) + ", signal " + std::to_string(sig) +
                         ", said '" + said + "'");
            // no file but the report or the results is left of a temporary
            // one; any left is taken away, so that each run is judged alone
            const std::string listing = directory_listing(".");
            for (std::size_t at = 0; at < listing.size();) {
                const std::size_t end = listing.find('\n', at);
                const std::string name = listing.substr(at, end - at);
                // rfind with position 0 can match only at the start of the name, so this asks
                // whether it begins with the file's name and a dot. The report or the results
                // themselves have no such dot after them and are left alone.
                if (name.rfind(std::string(r.file) + ".", 0) == 0) {
                    ADD_FAILURE() << name << " is left";
                    unlink(name.c_str());
                }
                at = end + 1;
            }
            // The run finished before the signal reached it. It must then have replaced the file,
            // and it is not counted as interrupted.
            if (WIFEXITED(status)) {
                EXPECT_NE(after, "earlier\n");
                continue;
            }
            ++interrupted;
            EXPECT_EQ(WTERMSIG(status), sig);
            const auto& earlier = r.words;
            const auto& written = r.written_words;
            // The words are judged against what is really in the file: "no report was written"
            // over a new report fails, and so does the opposite. For SIGHUP the list is narrowed
            // to the empty word.
            const bool said_earlier =
                std::find(earlier.begin(), earlier.end(), said) != earlier.end() &&
                (sig != SIGHUP || said.empty());
            const bool said_written =
                std::find(written.begin(), written.end(), said) != written.end() &&
                (sig != SIGHUP || said.empty());
            if (after == "earlier\n") {
                EXPECT_TRUE(said_earlier);
            } else {
                EXPECT_TRUE(said_written);
                if (r.file == std::string("printout.txt")) {
                    // A replaced report must be the complete one, so a file cut short by the
                    // signal fails here even if the words on standard error fit.
                    EXPECT_EQ(after, report);
                } else if (whole.empty()) {
                    whole = after;
                } else {
                    EXPECT_EQ(after, whole);
                }
            }
        }
    }
    // most runs are ended by their signal rather than outrun it
    EXPECT_GT(interrupted, 150);
}

// A price on the command line: the report's seasonal cost is the default
// house's scaled by the new price over the old, a therm being 105,505.6 kJ.
TEST_F(Program, GasPriceScalesTheSeasonalCost) {
    run_options options;
    options.args = {"--gas-price=1.45"};
    const run_result run = run_program(options);
    EXPECT_EQ(run.status, 0);
    thermopt::audit_result plain = {};
    // The library's own result at the default prices, computed in this process, is the basis for
    // the expected figure.
    thermopt::audit(thermopt::default_answers, plain);
    // The old price is 5.7e-06 dollars a kJ, which makes 5.7e-06 * 105505.6 = 0.6014 dollars a
    // therm. The new price is 1.45 / 0.6014 = 2.411 times that, so a default cost between 558 and
    // 559 dollars becomes 1347.
    char expected[64];
    std::snprintf(expected, sizeof expected, "about $%.0f. Compare",
                  plain.rows.yearly_usage.cost * 1.45 / (5.7e-06 * 105505.6));
    // Pins the figure itself. Otherwise a change in the library would move the expected text and
    // the program's report together, and the test would not notice.
    EXPECT_STREQ(expected, "about $1347. Compare");
    EXPECT_NE(read_file("printout.txt").find(expected), std::string::npos);
}

// The economics reach the page's work plan and leave the report as it was;
// a house with no heating need is told so on standard error after the run.
TEST_F(Program, WorkPlanOnThePageAndTheNoHeatingNeedWarning) {
    run_options options;
    options.args = {"--html=page.html", "--discount-rate=20"};
    run_result run = run_program(options);
    EXPECT_EQ(run.status, 0);
    // The discount rate may change only the page, so the report must still equal the stored one
    // for the default house, byte for byte.
    EXPECT_EQ(read_file("printout.txt"), read_file(golden_dir + "/default_report.txt"));
    const std::string page = read_file("page.html");
    EXPECT_NE(page.find("<h2>Work plan</h2>"), std::string::npos);
    // At a discount rate of 20 percent the later savings count for little, and the
    // saving-to-investment ratio of attic insulation stays below 1. That shows that the rate
    // reaches the calculation and not just the sentence that quotes it.
    EXPECT_NE(page.find("<li data-measure=\"attic_insulation\">attic insulation: SIR below 1"),
              std::string::npos);
    EXPECT_NE(page.find("At a real discount rate of 20 percent"), std::string::npos);
    EXPECT_EQ(run.reason, "");

    // The same options object is used again, so the arguments are replaced as a whole: the second
    // run is back at the default discount rate and differs by its typed answers.
    options.args = {"--html=page.html"};
    options.typed = "1 56\n2 50\n3 18\n4 1\n5 72\nC\n8 3\n9 3\n11 4\nC\n13 4552\n16 1\n17 6\nC\n";
    run = run_program(options);
    EXPECT_EQ(run.status, 0);
    // The warning does not make the run fail: its status is 0 and both files are written. The text
    // is compared whole, so nothing else may be said on standard error.
    EXPECT_EQ(run.reason,
              "thermopt: the model finds no heating need for this house: its costs and paybacks "
              "are not meaningful\n");
    // The report keeps the negative cost that the model arrives at, and does not turn it into zero
    // or leave it out.
    EXPECT_NE(read_file("printout.txt").find("about $-35"), std::string::npos);
    const std::string warned = read_file("page.html");
    // The page has its own wording, with a semicolon where standard error has a colon, so the two
    // texts cannot be shared between the checks.
    EXPECT_NE(warned.find("the model finds no heating need for this house; its costs and "
                          "paybacks are not meaningful"),
              std::string::npos);
    EXPECT_NE(warned.find("There is no work plan: the model finds no heating need for this house."),
              std::string::npos);
}

// 300 random houses typed at the screens, half with economics of their own
// and a third with a typed rebate on the command line: the page of --html is the library's page of
// the same house and plan, byte for byte, its work plan included.
TEST_F(Program, PagesOfRandomHousesAreTheLibrarys) {
    // A fixed seed repeats the same houses with the same standard library; how
    // uniform_int_distribution maps the numbers is left to each library. All draws come from one
    // generator, so adding one changes the houses and terms that follow it.
    std::mt19937 random(2026);
    const auto pick = [&](int lower, int upper) {
        return std::uniform_int_distribution<int>(lower, upper)(random);
    };
    int compared = 0;
    for (int n = 0; n < 300; ++n) {
        // Each house is built twice from the same draws: here as a structure for the library, and
        // in options.typed as text for the program. The two must stay in step for the pages to be
        // comparable.
        thermopt::link house = thermopt::default_answers;
        run_options options;
        for (const thermopt::answer& a : thermopt::answers) {
            // The floor area is drawn from a narrower range than the screens accept. At 800 square
            // feet and more, the most closed rooms there can be, 6 * 120 = 720, do not take up the
            // whole house.
            const int value = a.item == 13 ? pick(800, 4000) : pick(a.lower, a.upper);
            // Whole-number answers are stored through a pointer to a 16-bit member. The story
            // height is the answer without one, as it is kept as a float.
            if (a.whole != nullptr) {
                house.*a.whole = static_cast<std::int16_t>(value);
            } else {
                house.story_height = static_cast<float>(value);
            }
            options.typed += std::to_string(a.item) + " " + std::to_string(value) + "\n";
            // These are the last items of the three screens, and the C moves on to the next. This
            // relies on the answers table being in the order of the item numbers.
            if (a.item == 6 || a.item == 12 || a.item == 17) {
                options.typed += "C\n";
            }
        }
        thermopt::economics terms = thermopt::default_economics;
        options.args = {"--html=page.html"};
        if (n % 2 == 1) {
            // Quarters from 0 to 20, and for the escalation from -10 to 10, are exact in binary
            // and are printed in full by %g, as 19.75 is. The program therefore reads back the
            // very number that the library is given here.
            terms.discount_rate = pick(0, 80) / 4.0;
            terms.escalation = pick(-40, 40) / 4.0;
            const int measure = pick(0, thermopt::measure_count - 1);
            // The lifetime is reached through a pointer to the member of that measure, so one line
            // serves all the measures. The draw of 1 to 50 covers the range that the command line
            // accepts.
            terms.*thermopt::lifetime_item(measure).value = pick(1, 50);
            char rate[32];
            char escalation[32];
            (void)std::snprintf(rate, sizeof rate, "--discount-rate=%g", terms.discount_rate);
            (void)std::snprintf(escalation, sizeof escalation, "--escalation=%g", terms.escalation);
            options.args.push_back(rate);
            options.args.push_back(escalation);
            options.args.push_back(
                std::string("--lifetime=") + thermopt::measures[measure].name + "=" +
                std::to_string(static_cast<int>(terms.*thermopt::lifetime_item(measure).value)));
        }
        // a third of them with a rebate typed for a measure of the plan, in
        // whole dollars and cents
        thermopt::plan_inputs inputs = {terms, 1.0};
        // Independent of the test for odd numbers above: house 2 has a rebate alone, house 3 has
        // economics alone, and house 5 has both.
        if (n % 3 == 2) {
            const int measure = pick(0, thermopt::plan_measure_count - 1);
            // Drawn as whole cents, up to 20000 dollars. The quotient is the double nearest to the
            // two-decimal amount, so printing it with %.2f and reading it again gives the same
            // value: 123456 cents become 1234.56 on both sides.
            inputs.rebates[measure] = {true, pick(0, 2000000) / 100.0};
            char rebate[96];
            (void)std::snprintf(rebate, sizeof rebate, "--rebate=%s=%.2f",
                                thermopt::plan_measure_name(measure),
                                inputs.rebates[measure].dollars);
            options.args.push_back(rebate);
        }
        thermopt::audit_result r;
        thermopt::audit(house, r);
        const run_result run = run_program(options);
        // Some combinations of answers are refused although each one is within its bounds. The
        // program must refuse the same houses with status 1, and there is no page to compare.
        if (!r.valid) {
            EXPECT_EQ(run.status, 1) << "house " << n;
            continue;
        }
        ASSERT_EQ(run.status, 0) << "house " << n << ": " << run.reason;
        thermopt::work_plan plan;
        thermopt::make_plan(r, inputs, plan);
        // Static, to keep a buffer of the page's full capacity off the stack.
        static char page[thermopt::page_capacity];
        const int length = thermopt::render_page(r, plan, page, sizeof page);
        ASSERT_GT(length, 0);
        // The string is built from the returned length, so the comparison covers exactly the bytes
        // the library wrote, and a difference in length fails as well.
        EXPECT_EQ(read_file("page.html"), std::string(page, static_cast<std::size_t>(length)))
            << "house " << n;
        ++compared;
    }
    // Houses that are refused are passed over, so this makes sure that enough pages were really
    // compared.
    EXPECT_GT(compared, 100);
}

// The command line, in a directory that holds an earlier report.
TEST_F(Program, CommandLine) {
    const std::string earlier = "the earlier report\n";
    const std::string report = read_file(golden_dir + "/default_report.txt");
    const std::string try_help = "Try 'thermopt --help' for more information.\n";
    const struct {
        std::vector<std::string> args;
        // 64 is the customary exit status for a command used wrongly. It keeps a mistake in the
        // options apart from answers out of range, 1, and from a report that could not be written,
        // 2.
        int status;
        // An empty start matches any output. The rows that begin with the cursor sequence are runs
        // that go on to the screens.
        std::string printed_start;  // the start of standard output
        // Compared whole, so the name of the option, the value as it is quoted and both limits are
        // pinned. In the row with 63 digits and a two-byte "é", the message keeps the 63 digits
        // and replaces the whole letter, as keeping one byte of it would leave broken UTF-8.
        std::string reason;         // all of standard error
        // Null for the runs that are refused, for those that only print a text, and for those
        // whose report goes to a device. In all of these printout.txt has to keep its earlier
        // text.
        const char* written;        // the file that gets the report, if any
    } cases[] = {
        {{"--help"}, 0, "Usage: thermopt [OPTION]...\n", "", nullptr},
        {{"-h"}, 0, "Usage: thermopt [OPTION]...\n", "", nullptr},
        {{"--version"}, 0, "thermopt 1.4\nA home-heating energy audit", "", nullptr},
        {{"-V"}, 0, "thermopt 1.4\n", "", nullptr},
        {{"--bogus"}, 64, "", "thermopt: unrecognized option '--bogus'\n" + try_help, nullptr},
        {{"-x"}, 64, "", "thermopt: invalid option -- 'x'\n" + try_help, nullptr},
        {{"foo"}, 64, "", "thermopt: extra operand 'foo'\n" + try_help, nullptr},
        {{"-o"}, 64, "", "thermopt: option requires an argument -- 'o'\n" + try_help, nullptr},
        {{"--report"},
         64,
         "",
         "thermopt: option '--report' requires an argument\n" + try_help,
         nullptr},
        {{"--help=x"},
         64,
         "",
         "thermopt: option '--help' doesn't allow an argument\n" + try_help,
         nullptr},
        {{"--format=csv"}, 64, "", "thermopt: --format needs --batch\n" + try_help, nullptr},
        {{"--batch=-", "--html=x.html"},
         64,
         "",
         "thermopt: --html cannot be used with --batch\n" + try_help,
         nullptr},
        {{"-o", "x.txt", "--html", "./x.txt"},
         64,
         "",
         "thermopt: -o x.txt and --html ./x.txt name one file: each output needs its own\n" +
             try_help,
         nullptr},
        {{"--html=printout.txt"},
         64,
         "",
         "thermopt: the report printout.txt and --html printout.txt name one file: each output "
         "needs its own\n" +
             try_help,
         nullptr},
        {{"--gas-price=abc"},
         64,
         "",
         "thermopt: --gas-price: 'abc' is not a number\n" + try_help,
         nullptr},
        {{"--gas-price=0"},
         64,
         "",
         "thermopt: --gas-price: price of gas: 0 dollars a therm is outside 0.01 to 100\n" +
             try_help,
         nullptr},
        {{"--gas-price", "-1"},
         64,
         "",
         "thermopt: --gas-price: price of gas: -1 dollars a therm is outside 0.01 to 100\n" +
             try_help,
         nullptr},
        {{"--oil-price=inf"},
         64,
         "",
         "thermopt: --oil-price: 'inf' is not a number\n" + try_help,
         nullptr},
        {{"--electricity-price=1e300"},
         64,
         "",
         "thermopt: --electricity-price: price of electricity: 1e+300 dollars a kWh is outside "
         "0.001 to 10\n" +
             try_help,
         nullptr},
        {{"--measure-cost=roof=3"},
         64,
         "",
         "thermopt: --measure-cost: unknown measure 'roof'\n" + try_help,
         nullptr},
        {{"--measure-cost=storm_windows"},
         64,
         "",
         "thermopt: --measure-cost: 'storm_windows' is not NAME=DOLLARS\n" + try_help,
         nullptr},
        {{"--measure-cost=storm_windows=0.5"},
         64,
         "",
         "thermopt: --measure-cost=storm_windows: cost of storm windows: 0.5 dollars a window is "
         "outside 1 to 10000\n" +
             try_help,
         nullptr},
        {{"--discount-rate=20.5"},
         64,
         "",
         "thermopt: --discount-rate: discount rate: 20.5 percent a year is outside 0 to 20\n" +
             try_help,
         nullptr},
        {{"--discount-rate=x"},
         64,
         "",
         "thermopt: --discount-rate: 'x' is not a number\n" + try_help,
         nullptr},
        {{"--escalation", "-11"},
         64,
         "",
         "thermopt: --escalation: fuel price escalation: -11 percent a year is outside -10 to "
         "10\n" +
             try_help,
         nullptr},
        // the heating system's options, each named where it is refused
        {{"--prices=eu-2030"},
         64,
         "",
         "thermopt: --prices: unknown price set 'eu-2030' (us-2022)\n" + try_help,
         nullptr},
        {{"--furnace-afue=0.5"},
         64,
         "",
         "thermopt: --furnace-afue: AFUE of a new furnace or boiler: 0.5 is outside 0.8 to 0.99 "
         "(or 0 for the default)\n" +
             try_help,
         nullptr},
        {{"--income=rich"},
         64,
         "",
         "thermopt: --income: 'rich' is not low, moderate or high\n" + try_help,
         nullptr},
        {{"--rebate=roof=300"},
         64,
         "",
         "thermopt: --rebate: unknown measure 'roof'\n" + try_help,
         nullptr},
        {{"--rebate=heat_pump"},
         64,
         "",
         "thermopt: --rebate: 'heat_pump' is not NAME=DOLLARS\n" + try_help,
         nullptr},
        {{"--rebate=heat_pump=lots"},
         64,
         "",
         "thermopt: --rebate=heat_pump: 'lots' is not a number\n" + try_help,
         nullptr},
        {{"--rebate=furnace_replacement=-1"},
         64,
         "",
         "thermopt: --rebate=furnace_replacement: -1 dollars is outside 0 to 1000000\n" + try_help,
         nullptr},
        {{"--rebate=boiler_replacement=1e999"},
         64,
         "",
         "thermopt: --rebate=boiler_replacement: 1e999 dollars is outside 0 to 1000000\n" +
             try_help,
         nullptr},
        {{"--rebate=attic_insulation=200", "--rebate=attic_insulation=300"},
         64,
         "",
         "thermopt: --rebate=attic_insulation: given twice\n" + try_help,
         nullptr},
        {{"--heat-pump-cop47=8.5"},
         64,
         "",
         "thermopt: --heat-pump-cop47: heat pump's COP at 47 F: 8.5 is outside 1 to 8\n" + try_help,
         nullptr},
        {{"--heat-pump-cop17=x"},
         64,
         "",
         "thermopt: --heat-pump-cop17: 'x' is not a number\n" + try_help,
         nullptr},
        {{"--heat-pump-cop5=0.9"},
         64,
         "",
         "thermopt: --heat-pump-cop5: heat pump's COP at 5 F: 0.9 is outside 1 to 8\n" + try_help,
         nullptr},
        {{"--heat-pump-capacity5=1.6"},
         64,
         "",
         "thermopt: --heat-pump-capacity5: heat pump's capacity at 5 F: 1.6 of that at 47 F is "
         "outside 0.1 to 1.5\n" +
             try_help,
         nullptr},
        {{"--heat-pump-sizing=0.4"},
         64,
         "",
         "thermopt: --heat-pump-sizing: heat pump's sizing: 0.4 of the design load is outside 0.5 "
         "to 2\n" +
             try_help,
         nullptr},
        {{"--heat-pump-lockout=41"},
         64,
         "",
         "thermopt: --heat-pump-lockout: heat pump's lockout: 41 degrees F is outside -30 to 40\n" +
             try_help,
         nullptr},
        {{"--measure-cost=heat_pump=0"},
         64,
         "",
         "thermopt: --measure-cost=heat_pump: cost of a cold-climate heat pump: 0 dollars a unit "
         "is outside 1 to 100000\n" +
             try_help,
         nullptr},
        {{"--lifetime=boiler_replacement=51"},
         64,
         "",
         "thermopt: --lifetime=boiler_replacement: lifetime of a high-efficiency boiler: 51 years "
         "is outside 1 to 50\n" +
             try_help,
         nullptr},
        {{"--lifetime=furnace_tune=2.5"},
         64,
         "",
         "thermopt: --lifetime=furnace_tune: lifetime of a furnace tune-up: 2.5 years is not a "
         "whole number\n" +
             try_help,
         nullptr},
        {{"--lifetime=setback_temp=51"},
         64,
         "",
         "thermopt: --lifetime=setback_temp: lifetime of a setback thermostat: 51 years is "
         "outside 1 to 50\n" +
             try_help,
         nullptr},
        {{"--lifetime=roof=3"},
         64,
         "",
         "thermopt: --lifetime: unknown measure 'roof'\n" + try_help,
         nullptr},
        {{"--lifetime=attic_insulation"},
         64,
         "",
         "thermopt: --lifetime: 'attic_insulation' is not NAME=YEARS\n" + try_help,
         nullptr},
        {{"--discount-rate=0", "--escalation=10", "--lifetime=attic_insulation=50"},
         0,
         "\x1b[H",
         "",
         "printout.txt"},
        // a text from the command line has its control bytes escaped, a
        // long one is cut between characters with "…"
        {{"--measure-cost=x\x1b[31m=5"},
         64,
         "",
         "thermopt: --measure-cost: unknown measure 'x\\x1b[31m'\n" + try_help,
         nullptr},
        {{"--bogus\x1b]0;title\x07"},
         64,
         "",
         "thermopt: unrecognized option '--bogus\\x1b]0;title\\x07'\n" + try_help,
         nullptr},
        {{"--gas-price=" + std::string(63, '1') + "\xc3\xa9"},
         64,
         "",
         "thermopt: --gas-price: '" + std::string(63, '1') + "\xe2\x80\xa6' is not a number\n" +
             try_help,
         nullptr},
        {{"--measure-cost=" + std::string(63, 'm') + "\xc3\xa9=5"},
         64,
         "",
         "thermopt: --measure-cost: unknown measure '" + std::string(63, 'm') + "\xe2\x80\xa6'\n" +
             try_help,
         nullptr},
        // a valid price of any length, and every price's upper bound itself
        {{"--gas-price=0.601382" + std::string(70, '0'), "-o", "x.txt"}, 0, "\x1b[H", "", "x.txt"},
        {{"--gas-price=100", "--electricity-price=10", "--oil-price=100",
          "--measure-cost=attic_insulation=100", "--measure-cost=wall_insulation=100",
          "--measure-cost=storm_windows=10000", "--measure-cost=floor_insulation=100",
          "--measure-cost=caulk_and_seal=100000", "--measure-cost=furnace_tune=100000",
          "--measure-cost=setback_temp=100000", "-o", "/dev/null"},
         0,
         "\x1b[H",
         "",
         nullptr},
        // rebates at their bounds leave the report as it is
        {{"--rebate=heat_pump=1000000", "--rebate=attic_insulation=0", "--rebate=setback_temp=25.5",
          "-o", "x.txt"},
         0,
         "\x1b[H",
         "",
         "x.txt"},
        // the same-file rule is for regular files: one device takes both
        {{"-o", "/dev/null", "--html", "/dev/null"}, 0, "\x1b[H", "", nullptr},
        // --answers, by the batch's field names
        {{"--answers=day=1"},
         64,
         "",
         "thermopt: --answers: unknown answer 'day'\n" + try_help,
         nullptr},
        {{"--answers=drafts=2,daytime_temp=warm"},
         64,
         "",
         "thermopt: --answers: daytime_temp: 'warm' is not a number\n" + try_help,
         nullptr},
        {{"--answers=drafts"},
         64,
         "",
         "thermopt: --answers: 'drafts' is not FIELD=VALUE\n" + try_help,
         nullptr},
        {{"--answers=drafts=2", "--batch=-"},
         64,
         "",
         "thermopt: --answers is for the screens, not --batch or --hpxml-csv\n" + try_help,
         nullptr},
        {{"--report=x.txt"}, 0, "\x1b[H", "", "x.txt"},
        {{"-o", "x.txt"}, 0, "\x1b[H", "", "x.txt"},
        {{"--"}, 0, "\x1b[H", "", "printout.txt"},
        {{}, 0, "\x1b[H", "", "printout.txt"},
    };
    for (const auto& c : cases) {
        // The arguments joined by spaces name the row in a failure message, as the rows have no
        // names of their own.
        std::string line;
        for (const std::string& arg : c.args) {
            line += arg + " ";
        }
        SCOPED_TRACE(line);
        // Both files are put back before each row: the earlier report in place and no x.txt, so
        // whatever is found afterwards was done by this run.
        write_file("printout.txt", earlier);
        unlink("x.txt");
        run_options options;
        options.args = c.args;
        const run_result run = run_program(options);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.printed.compare(0, c.printed_start.size(), c.printed_start), 0)
            << run.printed.substr(0, 80);
        EXPECT_EQ(run.reason, c.reason);
        EXPECT_EQ(
            read_file("printout.txt"),
            c.written != nullptr && std::string(c.written) == "printout.txt" ? report : earlier);
        if (c.written != nullptr && std::string(c.written) == "x.txt") {
            // These rows expect the default house's report although they give options. The price
            // of 0.601382 with 70 more zeros fits because the default works out to 5.7e-06 *
            // 105505.6 = 0.60138192 dollars a therm, too close to show in the report.
            EXPECT_EQ(read_file("x.txt"), report);
            EXPECT_TRUE(ends_with(run.printed,
                                  "\n\nThe results have been written to x.txt...\n" + normal_text));
        } else {
            // Covers the refused row that names x.txt for two outputs as well: the refusal has to
            // come before either of them is created.
            EXPECT_FALSE(file_exists("x.txt"));
        }
        // Leaves the help and version rows, which succeed without a report. The rows that write to
        // /dev/null have no file to check either, but they do draw the screens, and the last
        // condition keeps them out.
        if (c.status == 0 && c.written == nullptr && c.printed_start != "\x1b[H") {
            EXPECT_EQ(run.printed.find("\x1b["), std::string::npos);  // nothing drawn
        }
    }

    // the usage text, word for word
    run_options help;
    help.args = {"--help"};
    EXPECT_EQ(run_program(help).printed, read_file(golden_dir + "/help.txt"));

    // -o - leaves standard output to the report alone; with no terminal at
    // all nothing is drawn, and the closing message is on standard error
    write_file("printout.txt", earlier);
    run_options options;
    options.args = {"-o", "-"};
    const run_result run = run_program(options);
    EXPECT_EQ(run.status, 0);
    // Equality, not a search: a single control sequence or message on standard output would spoil
    // the report for a program reading it from a pipe.
    EXPECT_EQ(run.printed, report);
    EXPECT_EQ(run.reason, "\n\nThe results have been written to standard output...\n");
    // With the report sent elsewhere, the file of the default name must not be touched.
    EXPECT_EQ(read_file("printout.txt"), earlier);
}

// A set of options whose files cannot all be what they name, refused with
// exit 64 before anything is read or written: every option named, and the
// files beside the run as they were.
struct refused_files {
    const char* name;  // the test's own
    std::vector<std::string> args;
    // Used where standard output itself must be one of the files, which takes a shell's
    // redirection. It appends with >> because a plain > would empty b.csv before the program
    // starts and could refuse.
    std::string shell;    // the run through sh instead, "" for none
    std::string message;  // the line after "thermopt: "
};

// GoogleTest finds this by the type's namespace, so it has to stay beside the struct. Without it,
// a failure would show the parameter as raw bytes.
void PrintTo(const refused_files& c, std::ostream* os) { *os << c.name; }

// The files named here are made by the test below: link.csv is a symbolic link to b.csv and
// hard.csv a second name for it. Names such as new.html and docs are deliberately not created, so
// those rows show that a clash is found before the file or folder exists. Each row's name becomes
// part of a test name, so it must be unique and free of spaces and punctuation.
const refused_files refused_file_sets[] = {
    // no output replaces an input, by any name
    {"BillsAsReport",
     {"--bills=b.csv", "-o", "b.csv"},
     "",
     "-o b.csv would overwrite its input --bills b.csv"},
    {"BillsAsPageByASymbolicLink",
     {"--bills=b.csv", "--html=link.csv"},
     "",
     "--html link.csv would overwrite its input --bills b.csv"},
    {"BillsAsHpxmlDocumentByAHardLink",
     {"--bills=b.csv", "--hpxml-out=hard.csv"},
     "",
     "--hpxml-out hard.csv would overwrite its input --bills b.csv"},
    {"BillsAsCalibratedReport",
     {"--bills=b.csv", "--calibrated-report=./b.csv"},
     "",
     "--calibrated-report ./b.csv would overwrite its input --bills b.csv"},
    {"BillsAsBatchResults",
     {"--batch=h.csv", "--bills=b.csv", "-o", "link.csv"},
     "",
     "-o link.csv would overwrite its input --bills b.csv"},
    {"BatchResultsAppendedToTheBills",
     {},
     "\"$THERMOPT\" --batch=h.csv --bills=b.csv >>b.csv",
     "standard output would overwrite its input --bills b.csv"},
    {"WeatherAsPage",
     {"--bills=b.csv", "--weather=w.csv", "--html=w.csv"},
     "",
     "--html w.csv would overwrite its input --weather w.csv"},
    {"HpxmlInputAsCalibratedReport",
     {"--hpxml=house.xml", "--bills=b.csv", "--calibrated-report=house.xml"},
     "",
     "--calibrated-report house.xml would overwrite its input --hpxml house.xml"},
    // nor another output, a file there or not yet
    {"HpxmlDocumentAndCalibratedReport",
     {"--bills=b.csv", "--hpxml-out=x.xml", "--calibrated-report=x.xml"},
     "",
     "--hpxml-out x.xml and --calibrated-report x.xml name one file: each output needs its own"},
    {"TwoNewFilesOfOneName",
     {"--html=new.html", "--hpxml-out=./new.html"},
     "",
     "--html new.html and --hpxml-out ./new.html name one file: each output needs its own"},
    {"ReportAndCalibratedReportOnStandardOutput",
     {"--bills=b.csv", "-o", "-", "--calibrated-report=-"},
     "",
     "-o - and --calibrated-report - cannot both write to standard output"},
    {"ReportAndPageOnStandardOutputsPipe",
     {"-o", "-", "--html=/dev/stdout"},
     "",
     "-o - and --html /dev/stdout cannot both write to standard output"},
    {"BatchAndBillsOnStandardInput",
     {"--batch=-", "--bills=/dev/stdin"},
     "",
     "--batch - and --bills /dev/stdin cannot share standard input"},
    {"BatchAndBillsBothDash",
     {"--batch=-", "--bills=-"},
     "",
     "--batch - and --bills - cannot share standard input"},
    {"ResultsInTheDocumentsFolder",
     {"--batch=h.csv", "-o", "docs/r.csv", "--hpxml-out-dir=docs"},
     "",
     "-o docs/r.csv would be written in the folder of --hpxml-out-dir docs, which holds the "
     "documents alone"},
    // an empty name names no file, and says so whatever else is given
    {"EmptyReport", {"-o", ""}, "", "-o: empty file name"},
    {"EmptyReportByItsLongName", {"--report="}, "", "--report: empty file name"},
    {"EmptyPage", {"--html="}, "", "--html: empty file name"},
    {"EmptyBatch", {"--batch="}, "", "--batch: empty file name"},
    {"EmptyHpxml", {"--hpxml="}, "", "--hpxml: empty file name"},
    {"EmptyHpxmlOut", {"--hpxml-out="}, "", "--hpxml-out: empty file name"},
    {"EmptyDocumentsFolder",
     {"--batch=h.csv", "--hpxml-out-dir="},
     "",
     "--hpxml-out-dir: empty file name"},
    {"EmptyBills", {"--bills="}, "", "--bills: empty file name"},
    {"EmptyWeather", {"--bills=b.csv", "--weather="}, "", "--weather: empty file name"},
    {"EmptyCalibratedReport",
     {"--bills=b.csv", "--calibrated-report="},
     "",
     "--calibrated-report: empty file name"},
    {"EmptyDocument", {"--hpxml-csv", "house.xml", ""}, "", "--hpxml-csv: empty file name"},
};

// Joins the scratch directory to the parameter interface, so each row of the table runs as a test
// of its own in its own directory and can alter the files freely.
class RefusedFiles : public thermopt_test::ScratchDirectory,
                     public ::testing::WithParamInterface<refused_files> {};

TEST_P(RefusedFiles, BeforeAnythingIsWritten) {
    const refused_files& c = GetParam();
    const std::string bills = read_file(std::string(THERMOPT_BILLS_DIR) + "/house.csv");
    const std::string house = read_file(std::string(THERMOPT_HPXML_DIR) + "/house.xml");
    write_file("b.csv", bills);
    write_file("h.csv", "id\na\n");
    write_file("house.xml", house);
    write_file("x.xml", "earlier\n");
    write_file("w.csv", "DATE,HDD65\n2023-01-01,30\n");
    write_file("printout.txt", "earlier\n");
    // Two other names for b.csv. Comparing the text of the names would miss both, so the rows that
    // use them require the program to recognise the file itself.
    ASSERT_EQ(symlink("b.csv", "link.csv"), 0);
    ASSERT_EQ(link("b.csv", "hard.csv"), 0);
    // Taken after the files are made and just before the run, so that any file or folder created
    // by the run shows as a difference.
    const std::string listing = directory_listing(".");
    run_options options;
    options.args = c.args;
    options.shell_command = c.shell;
    // Enough to finish all three screens. A run that was not refused would go on to write its
    // files, and the checks below would notice.
    options.typed = "C\nC\nC\n";
    const run_result run = run_program(options);
    EXPECT_EQ(run.status, 64);
    EXPECT_EQ(run.reason,
              "thermopt: " + c.message + "\nTry 'thermopt --help' for more information.\n");
    // Nothing on standard output, not even a cleared screen, shows that the refusal came before
    // the screens were started.
    EXPECT_EQ(run.printed, "");
    EXPECT_EQ(directory_listing("."), listing);
    // The listing compares only names, so the contents are checked separately: an input that was
    // emptied or overwritten would still be listed.
    EXPECT_EQ(read_file("b.csv"), bills);
    EXPECT_EQ(read_file("house.xml"), house);
    EXPECT_EQ(read_file("x.xml"), "earlier\n");
    EXPECT_EQ(read_file("w.csv"), "DATE,HDD65\n2023-01-01,30\n");
    EXPECT_EQ(read_file("printout.txt"), "earlier\n");
}

// The last argument names each test after its row, as in
// Program/RefusedFiles.BeforeAnythingIsWritten/BillsAsReport, in place of a number. A single row
// can then be chosen by name when running the tests.
INSTANTIATE_TEST_SUITE_P(Program, RefusedFiles, ::testing::ValuesIn(refused_file_sets),
                         [](const ::testing::TestParamInfo<refused_files>& info) {
                             return std::string(info.param.name);
                         });

// --answers fills the screens as typing the same answers would, and a piped
// run that fails its check keeps its output as ever, with no command to
// start again.
TEST_F(Program, AnswersOptionFillsTheScreens) {
    const run_result typed = run_program({input_kind::text, "3 12\n1 70\nC\n11 4\nC\n16 1.5\nC\n"});
    ASSERT_EQ(typed.status, 0);
    const std::string by_typing = read_file("printout.txt");
    // Removed so that the comparison below cannot read the first run's report if the second one
    // writes none.
    unlink("printout.txt");
    run_options given;
    // The fields stand for the items typed above: 3, 1 and 16 in the first option and 11 in the
    // second. Giving the option twice has to add the answers up, as the reports would differ if
    // the second one replaced the first.
    given.args = {"--answers=attic_insulation_inches=12,daytime_temp=70,story_height=1.5",
                  "--answers=drafts=4"};
    // The answers are already filled in, but the screens still run, and each needs its C.
    given.typed = "C\nC\nC\n";
    const run_result run = run_program(given);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file("printout.txt"), by_typing);

    // The command line accepts the field and its number, and the limit is applied by the same
    // check as for typed answers. The status is therefore 1 with the item's message, and not 64
    // with the usage hint.
    given.args = {"--answers=daytime_temp=200"};
    const run_result failed = run_program(given);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.reason, "thermopt: item 1, daytime temperature: 200 is outside 40 to 100\n");
}

// Every bound typed at the screens, and numbers that a 16-bit wrap-around
// would turn into valid answers.
TEST_F(Program, TypedAnswersAtAndPastEveryBound) {
    struct bound {
        int item;
        int lower;
        int upper;
    };
    // Written out here and not taken from the library's table, so that a limit changed there by
    // mistake makes this test fail.
    const bound bounds[] = {{1, 40, 100}, {2, 40, 100}, {3, 0, 18},       {4, 0, 6},  {5, 0, 99},
                            {6, 0, 6},    {7, 1, 4},    {8, 1, 5},        {9, 1, 3},  {10, 1, 2},
                            {11, 1, 4},   {12, 1, 3},   {13, 100, 30000}, {14, 1, 3}, {15, 1, 2},
                            {16, 1, 4},   {17, 1, 6}};
    struct typed_case {
        std::string entry;
        int status;
    };
    std::vector<typed_case> cases;
    for (const bound& b : bounds) {
        const std::string item = std::to_string(b.item) + " ";
        cases.push_back({item + std::to_string(b.lower - 1), 1});
        cases.push_back({item + std::to_string(b.lower), 0});
        cases.push_back({item + std::to_string(b.upper), 0});
        cases.push_back({item + std::to_string(b.upper + 1), 1});
        cases.push_back({item + std::to_string(b.upper) + ".999", 0});  // truncated to the bound
        // Would come out as the lower bound if only 16 bits were kept: for item 1 the entry is 40
        // + 65536 = 65576, which wraps to 40. It must be refused as the large number it is.
        cases.push_back({item + std::to_string(b.lower + 65536), 1});
        // Far beyond the range of an int, so a plain conversion would be undefined; the value has
        // to be limited before it is converted.
        cases.push_back({item + "1e30", 1});
        cases.push_back({item + "-1e30", 1});
    }
    // Near 5 single-precision numbers lie about 4.8e-07 apart, so 4.999999 stays below 5 while
    // 4.9999999 becomes 5 and is refused. The entries 65636 and 65601 would wrap to 100 and 65,
    // and the item numbers 65539 and -65533 would both wrap to 3. An item that does not exist is
    // ignored, so those runs succeed.
    const typed_case more[] = {
        {"16 4.999999", 0},
        {"16 4.9999999", 1},  // the nearest single is 5
        {"16 0.99999", 1},
        {"16 -0.5", 1},
        {"16 1e-45", 1},
        {"13 65636", 1},
        {"1 65601", 1},
        {"65539 12", 0},  // no item 3
        {"99999999999999999999 5", 0},
        {"-65533 5", 0},
        // a number of any length is the one it writes: 1.5 million digits
        // and an exponent that brings them back to 1
        {"16 1" + std::string(1500000, '0') + "e-1500000", 0},
        {"16 0." + std::string(1500000, '0') + "1e1500001", 0},
        {"16 1" + std::string(1500000, '0') + "e-1500001", 1},
    };
    cases.insert(cases.end(), std::begin(more), std::end(more));
    for (const typed_case& c : cases) {
        // Cut to 40 characters because some entries have one and a half million digits.
        SCOPED_TRACE(c.entry.substr(0, 40));
        // the entry on whichever screen holds its item, the others ended
        const int item = std::atoi(c.entry.c_str());
        // Item numbers that match no screen go to the third one, where they are typed and ignored
        // like any unknown item.
        const int screen = item >= 1 && item <= 6 ? 0 : item >= 7 && item <= 12 ? 1 : 2;
        std::string typed;
        for (int s = 0; s < 3; ++s) {
            // Builds the whole session around one entry: for "11 1" it is "C\n11 1\nC\nC\n", so
            // the entry is followed by the C that ends its screen.
            typed += (s == screen ? c.entry + "\n" : "") + "C\n";
        }
        // Removed before each run, so that the file's existence afterwards tells whether this run
        // wrote a report.
        unlink("printout.txt");
        const run_result run = run_program({input_kind::text, typed});
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(file_exists("printout.txt"), c.status == 0);
        if (c.entry == "65539 12") {
            // The default of 6 inches must still be there. Had 65539 been cut to 16 bits, it would
            // have become item 3 and the report would show 12, while the exit status would be 0
            // either way.
            EXPECT_NE(read_file("printout.txt").find(" attic insul inches:  6\n"),
                      std::string::npos);
        }
    }
}

}  // namespace
