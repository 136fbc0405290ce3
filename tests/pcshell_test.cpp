// The three survey screens and their prompt over typed input.
#include <fcntl.h>
#include <sys/wait.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "console.h"
#include "pcshell.h"
#include "support.h"

using survey = thermopt::link;
using thermopt::default_answers;

using thermopt_test::count_of;

namespace {

// The answers side by side, so that a difference names its item.
std::string answers_of(const survey& s) {
    std::string text;
    // The fields stand in the order of their item numbers, 1 to 15. Story height is a float and
    // cannot share this list of 16-bit members, so it is appended afterwards, followed by the
    // heating zone as item 17.
    for (const std::int16_t survey::*field :
         {&survey::daytime_temp, &survey::nighttime_temp, &survey::attic_insulation_inches,
          &survey::wall_insulation_inches, &survey::storm_window_percent, &survey::unheated_rooms,
          &survey::fuel_type, &survey::heat_type, &survey::furnace_age, &survey::last_tune_up,
          &survey::drafts, &survey::window_coverage, &survey::square_feet, &survey::wall_material,
          &survey::basement_type}) {
        text += std::to_string(s.*field) + " ";
    }
    return text + std::to_string(s.story_height) + " " + std::to_string(s.heating_zone);
}

// The function changes a fresh set of default answers into the expected ones, so a case names only
// what differs. A screen is drawn once on entry and again after each entry that does not end it,
// so n entries followed by C give n + 1 passes.
struct session_case {
    const char* name;
    std::string typed;
    std::function<void(survey&)> changes;  // from the default answers
    int passes[3];                         // how often each screen is drawn
};

// The screens share one stream: whatever one leaves unread is the next one's input. A letter, item
// 0 or the end of input ends a screen. Items 1 to 6 belong to screen 1, 7 to 12 to screen 2 and 13
// to 17 to screen 3; an item typed on the wrong screen changes nothing but still costs a redraw.
const session_case sessions[] = {
    {"item and value on one line",
     "3 12\nC\n",
     [](survey& s) { s.attic_insulation_inches = 12; },
     {2, 1, 1}},
    {"value on the next line",
     "3\n12\nC\n",
     [](survey& s) { s.attic_insulation_inches = 12; },
     {2, 1, 1}},
    {"story height keeps its fraction",
     "C\nC\n16 1.5\nC\n",
     [](survey& s) { s.story_height = 1.5F; },
     {1, 1, 2}},
    {"story height past the hint",
     "C\nC\n16 4.5\n",
     [](survey& s) { s.story_height = 4.5F; },
     {1, 1, 2}},
    {"whole answer truncated",
     "3 7.9\n1 -3.7\n",
     [](survey& s) {
         // Truncation is towards zero, so -3.7 becomes -3 and not -4.
         s.attic_insulation_inches = 7;
         s.daytime_temp = -3;
     },
     {3, 1, 1}},
    {"out of range is stored as typed",
     "1 150\n",
     [](survey& s) { s.daytime_temp = 150; },
     {2, 1, 1}},
    {"a letter ends the screen, the rest of the line stays", "C1 50\n", [](survey&) {}, {1, 2, 1}},
    {"item 0 with a value", "0 99\n3 5\n", [](survey&) {}, {1, 2, 1}},
    // the 3 is item 0's value; 5 is then an item number of screen 2 with no value
    {"item 0 alone waits for a value", "0\n\n3 5\n", [](survey&) {}, {1, 2, 1}},
    {"item of another screen", "7 3\n13 900\n", [](survey&) {}, {3, 1, 1}},
    {"negative and huge item numbers", "-1 5\n18 5\n99999 5\n", [](survey&) {}, {4, 1, 1}},
    {"a letter as the value stores 0 and the screen goes on",
     "3 x\n9 3\n",
     [](survey& s) { s.attic_insulation_inches = 0; },
     {3, 1, 1}},
    {"a letter right after the value",
     "3 12C\n9 3\n",
     [](survey& s) {
         // The C directly after 12 is left in the input and ends screen 1, so the following line
         // reaches screen 2, where item 9 belongs.
         s.attic_insulation_inches = 12;
         s.furnace_age = 3;
     },
     {2, 2, 1}},
    {"three letters as the value",
     "3 abc\n17 5\n",
     [](survey& s) {
         // The a is used up as the value and stores 0, the b ends screen 1 and the c ends screen
         // 2. Item 17 therefore arrives on screen 3.
         s.attic_insulation_inches = 0;
         s.heating_zone = 5;
     },
     {2, 1, 2}},
    {"empty lines are skipped",
     "\n\n\n3 12\n",
     [](survey& s) { s.attic_insulation_inches = 12; },
     {2, 1, 1}},
    {"end of input after the item stores 0",
     "C\nC\n13",
     [](survey& s) { s.square_feet = 0; },
     {1, 1, 2}},
    {"huge values held at the 16-bit range",
     "C\nC\n13 1e10\n14 -99999\n15 40000.7\n",
     [](survey& s) {
         // Values are held at the nearest limit before they are stored: 1e10 and 40000.7 become
         // 32767, and -99999 becomes -32768. Without that limit the conversion from float to a
         // 16-bit integer would be undefined.
         s.square_feet = 32767;
         s.wall_material = -32768;
         s.basement_type = 32767;
     },
     {1, 1, 4}},
    {"every answer changed",
     "1 70\n2 60\n3 10\n4 2\n5 50\n6 1\nC\n7 4\n8 5\n9 2\n10 1\n11 3\n12 3\nC\n"
     "13 1800\n14 3\n15 1\n16 2\n17 4\nC\n",
     [](survey& s) { s = {70, 60, 10, 2, 50, 1, 4, 5, 2, 1, 3, 3, 1800, 3, 1, 2.0F, 4}; },
     {7, 7, 6}},
    {"no input at all", "", [](survey&) {}, {1, 1, 1}},
};

TEST(SurveyScreens, TypicalEntries) {
    for (const session_case& c : sessions) {
        SCOPED_TRACE(c.name);
        const int fd = thermopt_test::input_of(c.typed);
        ASSERT_GE(fd, 0);
        // The console has to be pointed at this case's input before the first screen runs, and the
        // descriptor must stay open until the third has returned.
        thermopt::console::read_from(fd);
        survey shell = default_answers;
        const std::string drawn = thermopt_test::capture_stdout([&] {
            thermopt::write_screen_1(shell);
            thermopt::write_screen_2(shell);
            thermopt::write_screen_3(shell);
        });
        close(fd);
        survey expected = default_answers;
        c.changes(expected);
        EXPECT_EQ(answers_of(shell), answers_of(expected));
        for (int screen = 0; screen < 3; ++screen) {
            const std::string title =
                "SCREEN " + std::to_string(screen + 1) + " - THERMOPT CALCULATIONS";
            // Counting titles detects both a missing redraw and an extra one, which the answers
            // alone would not show.
            EXPECT_EQ(count_of(drawn, title), c.passes[screen]) << title;
        }
        // every pass ends in the prompt
        EXPECT_EQ(count_of(drawn, "or C <enter> to continue"),
                  c.passes[0] + c.passes[1] + c.passes[2]);
    }
}

TEST(SurveyScreens, DefaultValuesAtTheirPlaces) {
    // Empty input ends each screen at its first prompt, so one drawing of each is captured with
    // the defaults still in place.
    const int fd = thermopt_test::input_of("");
    thermopt::console::read_from(fd);
    survey shell = default_answers;
    const std::string drawn = thermopt_test::capture_stdout([&] {
        thermopt::write_screen_1(shell);
        thermopt::write_screen_2(shell);
        thermopt::write_screen_3(shell);
    });
    close(fd);
    // each line at its row and column, as the terminal is told
    for (const char* placed : {
             "\x1b[1;25HSCREEN 1 - THERMOPT CALCULATIONS",
             "\x1b[3;1H 1:   65  <-- Daytime temp setting in degrees Fahrenheit.",
             "\x1b[4;15Hrange: (40 to 100)",
             "\x1b[18;1H 6:   0  <-- Number of closed, unheated rooms.",
             "\x1b[19;15Hrange: (0 to 6)",
             "\x1b[12;1H 10:   2  <-- Recent furnace tune-up?",
             "\x1b[3;1H 13:   2500  <-- Heated square feet.\x1b[4;17Hrange: (100 to 30000)",
             "\x1b[12;1H 16:   2.5  <-- Story height (1.5 = 1 1/2 story).",
             "\x1b[13;17Hrange: (1.0 to 4.0 in steps of 0.5)",
             "\x1b[15;1H 17:   2  <-- Heating zone. ( nVT = northern Vermont, etc. )\x1b[17;5H",
             "\x1b[20;5H    WI MN IA SD NE CO UT NV KY sVT\x1b[22;5H3 = OR WA ID NM ",
             "\x1b[23;1H*************************************************************\x1b[24;1H"
             "Enter the item number and new value: # #### <enter>, or C <enter> to "
             "continue\x1b[25;1H",
         }) {
        // The text of the three screens is searched as a whole. Each string carries its own cursor
        // command, ESC [ row ; column H, so a line drawn at another place is not found.
        EXPECT_NE(drawn.find(placed), std::string::npos) << placed;
    }
}

TEST(InputPrompt, EntryNeverWaitsBeyondItsLine) {
    // A terminal delivers a line at a time: an entry that looked past its line
    // end would wait for the next line, which here never comes, and the child
    // reading it would be ended by its alarm.
    for (const std::string line : {"3 12\n", "3 12e\n", "3 1.5E+\n", "3 7.\n", "C\n", "3 x\n",
                                   "-\n", "3\n12\n", "0\n\n\n4\n"}) {
        SCOPED_TRACE(line);
        int ends[2];
        // A pipe stands in for the terminal. The child inherits the writing end and keeps it open,
        // so reading past the typed line blocks instead of seeing the end of input; that block is
        // what the test detects.
        ASSERT_EQ(pipe(ends), 0);
        ASSERT_EQ(write(ends[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
        // Output still buffered at the fork would exist in both processes and could be printed
        // twice.
        std::fflush(stdout);
        const pid_t pid = fork();
        if (pid == 0) {
            // If a read blocks, the alarm signal kills the child after 5 seconds. The parent then
            // finds WIFEXITED false instead of hanging in waitpid.
            alarm(5);
            thermopt::console::read_from(ends[0]);
            std::int16_t item = 0;
            float input = 0;
            thermopt_test::capture_stdout([&] { thermopt::write_input_prompt(item, input); });
            // The second line is written only once the first prompt has returned, so that prompt
            // cannot have relied on it.
            if (write(ends[1], "9 1\n", 4) != 4) {
                // The child leaves through _exit so that it does not run the exit handlers or
                // flush the buffers it shares in copy with the test program.
                _exit(2);
            }
            // what the line left behind may take an entry or two of its own
            for (int entry = 0; entry < 4 && item != 9; ++entry) {
                // Clearing the item makes sure that a 9 seen by the loop was read by this call.
                item = 0;
                thermopt_test::capture_stdout([&] { thermopt::write_input_prompt(item, input); });
            }
            // Exit status 0 means that the later line came through whole, with its item and its
            // value.
            _exit(item == 9 && input == 1.0F ? 0 : 1);
        }
        // The parent needs neither end, and closing them here keeps descriptors from piling up
        // over the loop.
        close(ends[0]);
        close(ends[1]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status)) << "waited past the line";
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

}  // namespace
