/*
 * Drives the logging module through its public calls and compares the two copies a message can
 * produce: the line in the sink and the debugger copy. The logger's channels and its sink are
 * process-wide, so the fixture closes both around each test. A typical test stores a file name,
 * calls log_init, opens channels, writes, and reads the file back while the sink is still open.
 * That order matters, because log_init refuses to run once a channel has been opened. Tests about
 * standard output and stderr put a pipe in the descriptor's place and restore it before they
 * compare the text.
 */
#include "core/log.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "arch/platform.h"
#include "core/cmdline.h"
#include "core/resources.h"
#include "core/translate-texts.h"
#include "tests/support/testsupport.h"

namespace {

// Redirects a file descriptor into a pipe for the scope; take() returns what
// arrived so far.
class FdCapture {
public:
    // Flushes stdio before the swap, so text buffered earlier goes to the old target and not into
    // the pipe. After dup2 the descriptor itself is the write end, which is why the pipe's own
    // copy can be closed at once.
    explicit FdCapture(int fd) : fd_(fd)
    {
        fflush(stdout);
        fflush(stderr);
        if (pipe(pipe_) != 0) {
            ADD_FAILURE() << "pipe failed";
            return;
        }
        saved_ = dup(fd_);
        dup2(pipe_[1], fd_);
        close(pipe_[1]);
        // finish() reads while this same process still holds the write end, so end-of-file cannot
        // arrive. Without O_NONBLOCK the last read would wait forever; with it, an empty pipe
        // gives -1 and the loop ends.
        fcntl(pipe_[0], F_SETFL, O_NONBLOCK);
    }
    // Covers a test that leaves early through an ASSERT. After finish() it does nothing, because
    // saved_ is already -1.
    ~FdCapture() { restore(); }

    // Reads what arrived and puts the descriptor back.
    std::string finish()
    {
        fflush(stdout);
        fflush(stderr);
        std::string text;
        char buffer[4096];
        ssize_t n;
        // Nothing empties the pipe before this loop, so a test may write no more than the pipe
        // holds; beyond that the writer itself would block.
        while ((n = read(pipe_[0], buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<size_t>(n));
        }
        restore();
        return text;
    }

private:
    void restore()
    {
        // saved_ doubles as the flag for an active capture. It stays -1 when pipe() failed, and it
        // goes back to -1 here, so a second call cannot close descriptors that may have been
        // reused meanwhile.
        if (saved_ >= 0) {
            dup2(saved_, fd_);
            close(saved_);
            saved_ = -1;
            close(pipe_[0]);
        }
    }
    int fd_;
    int pipe_[2] = {-1, -1};
    int saved_ = -1;
};

// Tests rely on an empty channel table: one expects its first log_open to return 0, and log_init
// fails if a channel is left from an earlier test. log_close_all leaves the sink open, hence the
// separate log_close_sink in both hooks.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log_close_all();
        log_close_sink();
    }
    void TearDown() override
    {
        log_close_all();
        log_close_sink();
        log_resources_shutdown();
    }
    // Opens the sink on a file of the test's folder.
    std::string open_file_sink(const char *name = "test.log")
    {
        // Call this before the test's first log_open, or log_init returns -1. The check is an
        // EXPECT because ASSERT macros need a function returning void.
        std::string path = dir.file(name);
        log_set_file_name(path.c_str(), nullptr);
        EXPECT_EQ(log_init(), 0);
        return path;
    }
    // Being a member, the folder outlives TearDown, so the sink is closed before this object is
    // destroyed.
    test::TempDir dir;
};

// Passes the text as an argument of "%s", so a percent sign in it is not read as a conversion. A
// level other than warning or error goes out as a plain message.
int write_at_level(LogChannel channel, int level, const char *text)
{
    switch (level) {
    case LOG_LEVEL_WARNING:
        return log_warning(channel, "%s", text);
    case LOG_LEVEL_ERROR:
        return log_error(channel, "%s", text);
    default:
        return log_message(channel, "%s", text);
    }
}

TEST_F(LogTest, PrefixesDependOnChannelAndLevel)
{
    struct Case {
        const char *channel; // null: the default channel
        int level;
        const char *sink_line;
        const char *debugger_line;
    };
    // A named channel puts its name and then the level word in front. An unnamed or default
    // channel drops both, so an error there reads just "x". The debugger copy adds "*** " and one
    // more space before the text: "VIC-II: x" in the sink is "*** VIC-II:  x" there.
    const Case cases[] = {
        {"VIC-II", LOG_LEVEL_WARNING, "VIC-II: Warning - x", "*** VIC-II: Warning -  x"},
        {"VIC-II", LOG_LEVEL_ERROR, "VIC-II: Error - x", "*** VIC-II: Error -  x"},
        {"VIC-II", LOG_LEVEL_MESSAGE, "VIC-II: x", "*** VIC-II:  x"},
        {"", LOG_LEVEL_ERROR, "x", "***  x"},
        {nullptr, LOG_LEVEL_ERROR, "x", "***  x"},
        {nullptr, LOG_LEVEL_WARNING, "x", "***  x"},
        {nullptr, LOG_LEVEL_MESSAGE, "x", "***  x"},
    };
    std::string path = open_file_sink();
    std::string expected_sink;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.channel ? c.channel : "(default)") + " level " +
                     std::to_string(c.level));
        // Opens a fresh channel even for a name used in an earlier row. The sink had to be opened
        // before this loop, since log_init is refused afterwards.
        LogChannel channel = c.channel ? log_open(c.channel) : LOG_CHANNEL_DEFAULT;
        test::DebugCapture capture;
        EXPECT_EQ(write_at_level(channel, c.level, "x"), 0);
        EXPECT_EQ(capture.lines(), std::vector<std::string>{c.debugger_line});
        expected_sink += std::string(c.sink_line) + "\n";
    }
    // The sink is not reset between rows, so the file is compared once, with the seven lines in
    // the order they were written.
    EXPECT_EQ(test::read_file(path), expected_sink);
}

TEST_F(LogTest, DebugGoesToDefaultChannel)
{
    std::string path = open_file_sink();
    test::DebugCapture capture;
    EXPECT_EQ(log_debug("n=%d", 3), 0);
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"***  n=3"});
    EXPECT_EQ(test::read_file(path), "n=3\n");
}

// The prefix is put on the sink text once, so the file's second line starts bare. The debugger
// copy is cut at the newline and repeats the prefix on each non-empty piece.
TEST_F(LogTest, EmbeddedNewlineIsOneSinkWriteButTwoDebuggerPieces)
{
    std::string path = open_file_sink();
    LogChannel channel = log_open("CIA1");
    test::DebugCapture capture;
    EXPECT_EQ(log_warning(channel, "first\nsecond"), 0);
    EXPECT_EQ(capture.lines(),
              (std::vector<std::string>{"*** CIA1: Warning -  first", "*** CIA1: Warning -  second"}));
    EXPECT_EQ(test::read_file(path), "CIA1: Warning - first\nsecond\n");
}

// "end\n" splits into "end" and an empty piece, which loses "CIA1:" and leaves only "***  ". The
// sink adds its own newline whether or not the text has one, so the file ends in two.
TEST_F(LogTest, TrailingNewlineSendsEmptyPieceWithoutPrefix)
{
    std::string path = open_file_sink();
    LogChannel channel = log_open("CIA1");
    test::DebugCapture capture;
    EXPECT_EQ(log_message(channel, "end\n"), 0);
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"*** CIA1:  end", "***  "}));
    EXPECT_EQ(test::read_file(path), "CIA1: end\n\n");
}

TEST_F(LogTest, MessageIsFormattedOnce)
{
    // a "%" in an argument must not be taken for a conversion by a second pass
    std::string path = open_file_sink();
    LogChannel channel = log_open("SID");
    test::DebugCapture capture;
    // A second formatting pass would take "%s" and "%n" from the argument, read values that were
    // not passed and, for "%n", write through one of them.
    EXPECT_EQ(log_message(channel, "%s|%.2f|%d", "100%s%n", 1.5, -7), 0);
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"*** SID:  100%s%n|1.50|-7"});
    EXPECT_EQ(test::read_file(path), "SID: 100%s%n|1.50|-7\n");
}

// No log_init is called here. A missing sink is not a failure: the call still returns 0.
TEST_F(LogTest, WithoutSinkOnlyDebuggerCopyAndSuccess)
{
    LogChannel channel = log_open("Drive");
    test::DebugCapture capture;
    EXPECT_EQ(log_error(channel, "no %s", "sink"), 0);
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"*** Drive: Error -  no sink"});
}

TEST_F(LogTest, DiscardedChannelsWriteNothing)
{
    LogChannel a = log_open("A");
    LogChannel b = log_open("B");
    ASSERT_EQ(log_close(b), 0);
    test::DebugCapture capture;
    struct Case {
        const char *what;
        LogChannel channel;
    };
    // The first two opens take handles 0 and 1, so 7 was not handed out.
    const Case cases[] = {
        {"none", LOG_CHANNEL_NONE},
        {"closed", b},
        {"never opened", 7},
        {"negative", -3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(log_message(c.channel, "x"), -1);
    }
    log_close_all();
    // This handle was open until the line before, so its -1 shows that log_close_all ended it. The
    // one capture spans all five refused calls.
    EXPECT_EQ(log_message(a, "x"), -1);
    EXPECT_TRUE(capture.lines().empty());
}

// The order of closing does not decide the reuse. After 2 and then 0 are closed, "E" gets 0 and
// "F" gets 2; with no gap left, "G" extends the table to 3. Closing a closed handle returns -1.
TEST_F(LogTest, ClosedHandlesAreReusedLowestFirst)
{
    LogChannel a = log_open("A");
    LogChannel b = log_open("B");
    LogChannel c = log_open("C");
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(c, 2);
    EXPECT_EQ(log_close(b), 0);
    EXPECT_EQ(log_close(b), -1);
    LogChannel d = log_open("D");
    EXPECT_EQ(d, b);
    EXPECT_EQ(log_close(c), 0);
    EXPECT_EQ(log_close(a), 0);
    EXPECT_EQ(log_open("E"), a);
    EXPECT_EQ(log_open("F"), c);
    EXPECT_EQ(log_open("G"), 3);

    test::DebugCapture capture;
    // The reused handle must carry the new name, not the "B" it had before.
    log_message(d, "x");
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"*** D:  x"});
}

TEST_F(LogTest, InitRefusedAfterChannelOpened)
{
    std::string path = dir.file("late.log");
    log_set_file_name(path.c_str(), nullptr);
    log_open("early");
    EXPECT_EQ(log_init(), -1);
    // The absent file shows that log_init gives up before it opens, and so truncates, anything.
    EXPECT_FALSE(test::path_exists(path));
}

TEST_F(LogTest, NamedFileIsTruncatedAndWrittenAtOnce)
{
    std::string path = dir.file("old.log");
    test::write_file(path, "old contents that must go\n");
    log_set_file_name(path.c_str(), nullptr);
    ASSERT_EQ(log_init(), 0);
    EXPECT_EQ(log_debug("fresh"), 0);
    // read while the sink is still open: nothing may wait in a buffer
    EXPECT_EQ(test::read_file(path), "fresh\n");
}

// The return value tells the caller about the sink alone: logging itself goes on, with the
// debugger copy and with success from log_debug.
TEST_F(LogTest, InitFailsWhenSinkCannotOpen)
{
    std::string path = dir.file("missing/folder/x.log");
    log_set_file_name(path.c_str(), nullptr);
    EXPECT_EQ(log_init(), -1);
    test::DebugCapture capture;
    EXPECT_EQ(log_debug("still here"), 0);
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"***  still here"});
}

TEST_F(LogTest, FileNameIsOnlyStoredBeforeInit)
{
    std::string path = dir.file("later.log");
    EXPECT_EQ(log_set_file_name(path.c_str(), nullptr), 0);
    EXPECT_FALSE(test::path_exists(path));
    ASSERT_EQ(log_init(), 0);
    EXPECT_TRUE(test::path_exists(path));
}

TEST_F(LogTest, ChangingFileNameReopensSink)
{
    std::string first = open_file_sink("first.log");
    log_debug("one");
    std::string second = dir.file("second.log");
    EXPECT_EQ(log_set_file_name(second.c_str(), nullptr), 0);
    log_debug("two");
    EXPECT_EQ(test::read_file(first), "one\n");
    EXPECT_EQ(test::read_file(second), "two\n");

    // the same name again (settings loaded again) keeps the file open and whole
    EXPECT_EQ(log_set_file_name(second.c_str(), nullptr), 0);
    log_debug("three");
    EXPECT_EQ(test::read_file(second), "two\nthree\n");

    // a sink that fails to open is no error of the setter
    std::string bad = dir.file("no/such/folder.log");
    EXPECT_EQ(log_set_file_name(bad.c_str(), nullptr), 0);
    EXPECT_EQ(log_debug("lost"), 0);
    // "lost" is not in the former file either, so the old sink is closed even when the new one
    // cannot be opened.
    EXPECT_EQ(test::read_file(second), "two\nthree\n");
}

TEST_F(LogTest, DashSendsLogToStandardOutput)
{
    log_set_file_name("-", nullptr);
    FdCapture out(STDOUT_FILENO);
    // Results are kept and checked after finish(), because gtest prints failures to standard
    // output and they would land in the captured text.
    int init_result = log_init();
    int write_result = log_debug("to stdout");
    std::string text = out.finish();
    EXPECT_EQ(init_result, 0);
    EXPECT_EQ(write_result, 0);
    // unbuffered: the line is there without any flush of stdout
    EXPECT_EQ(text, "to stdout\n");
}

TEST_F(LogTest, EmptyNameUsesDefaultFileInConfigFolder)
{
    // Points the config folder into the test's own folder, so the user's real log is not touched.
    // The test does not create the "nubo" subfolder, so opening the default sink has to.
    test::ScopedEnv config("XDG_CONFIG_HOME", dir.path().c_str());
    log_set_file_name("", nullptr);
    ASSERT_EQ(log_init(), 0);
    log_debug("default file");
    log_close_sink(); // the default file is buffered
    EXPECT_EQ(test::read_file(dir.file("nubo/nubo.log")), "default file\n");
}

TEST_F(LogTest, DebuggerCopyLeavesStderrOnlyWhileSinkIsOpen)
{
    // without a hook the debugger copy goes to stderr until a sink is open
    std::string path = dir.file("sink.log");
    log_set_file_name(path.c_str(), nullptr);
    FdCapture err(STDERR_FILENO);
    log_debug("before");
    // The earlier log_debug used the default channel, which does not count as an opened one, so
    // log_init still works here.
    log_init();
    log_debug("with sink");
    std::string bad = dir.file("no/such/folder.log");
    log_set_file_name(bad.c_str(), nullptr);
    log_debug("sink failed");
    std::string text = err.finish();
    // the failed open is said once, with the file and the reason
    EXPECT_EQ(text, "***  before\nCannot startup logging system: cannot open `" + bad +
                        "' (No such file or directory); messages go to the terminal.\n***  sink failed\n");
    EXPECT_EQ(test::read_file(path), "with sink\n");
}

TEST_F(LogTest, CloseAllKeepsSinkOpen)
{
    std::string path = open_file_sink();
    log_open("A");
    log_close_all();
    EXPECT_EQ(log_debug("after"), 0);
    EXPECT_EQ(test::read_file(path), "after\n");
}

TEST_F(LogTest, SettingChoosesSinkThroughRegistry)
{
    // The registry must exist before the log registers its setting, and the defaults are applied
    // after that; only then does LogFileName read as the empty string.
    ASSERT_EQ(resources_init("C128"), 0);
    ASSERT_EQ(log_resources_init(), 0);
    ASSERT_EQ(resources_set_defaults(), 0);
    const char *value = nullptr;
    ASSERT_EQ(resources_get_string("LogFileName", &value), 0);
    EXPECT_STREQ(value, "");

    std::string path = dir.file("via-setting.log");
    ASSERT_EQ(resources_set_string("LogFileName", path.c_str()), 0);
    ASSERT_EQ(log_init(), 0);
    log_debug("set");
    EXPECT_EQ(test::read_file(path), "set\n");
    // the settings loaded again name the same file: the log goes on in it
    ASSERT_EQ(resources_set_string("LogFileName", path.c_str()), 0);
    log_debug("again");
    EXPECT_EQ(test::read_file(path), "set\nagain\n");
    resources_shutdown();
}

TEST_F(LogTest, OptionSetsLogFileName)
{
    // Looks at the registered row without running it: the option takes one argument and hands it
    // to the LogFileName setting.
    ASSERT_EQ(cmdline_init(), 0);
    ASSERT_EQ(log_cmdline_options_init(), 0);
    int ambiguous = 0;
    const CmdlineOption *option = cmdline_find_option("-logfile", &ambiguous);
    ASSERT_NE(option, nullptr);
    EXPECT_EQ(option->kind, CMDLINE_SET_RESOURCE);
    EXPECT_EQ(option->need_arg, 1);
    EXPECT_STREQ(option->resource_name, "LogFileName");
    EXPECT_EQ(option->param_text_id, TEXT_NAME_PARAM);
    EXPECT_EQ(option->description_id, TEXT_SPECIFY_LOG_FILE_NAME);
    cmdline_shutdown();
}

} // namespace

// --- text from files and peers

TEST(LogSafeText, EscapesControlBytesAndKeepsPrintableText)
{
    struct Case {
        std::string text;
        std::string expected;
    };
    // Each refused byte becomes four characters with lower-case hex digits, so 0x1b turns into
    // \x1b. A broken multi-byte sequence is escaped byte by byte: e2 82 at the end gives two
    // escapes. The literal "csi\x9b" "2J" is split because a C++ hex escape takes in as many
    // digits as follow it.
    const Case cases[] = {
        {"plain text", "plain text"},
        {"", ""},
        {"a\x1b[31mred", "a\\x1b[31mred"},
        {"bell\a cr\r bs\b", "bell\\x07 cr\\x0d bs\\x08"},
        {"line\nnext\ttab", "line\nnext\ttab"},        // what messages themselves use
        {"del\x7f", "del\\x7f"},
        {"\x01\x1f", "\\x01\\x1f"},
        {"J\xc3\xbcrgen \xe2\x82\xac \xf0\x9f\x98\x80", "J\xc3\xbcrgen \xe2\x82\xac \xf0\x9f\x98\x80"}, // UTF-8 stays
        {"csi\x9b" "2J", "csi\\x9b2J"},                // a lone C1 byte
        {"c1 \xc2\x9b", "c1 \\xc2\\x9b"},              // C1 written as UTF-8
        {"nbsp\xc2\xa0", "nbsp\xc2\xa0"},
        {"latin1 \xe9t\xe9", "latin1 \\xe9t\\xe9"},     // no UTF-8
        {"cut \xe2\x82", "cut \\xe2\\x82"},            // sequence cut at the end
        {"overlong \xc0\xaf \xe0\x80\xaf", "overlong \\xc0\\xaf \\xe0\\x80\\xaf"},
        {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
        {"beyond \xf4\x90\x80\x80", "beyond \\xf4\\x90\\x80\\x80"},
    };
    for (const Case &c : cases) {
        // The result is a new string that the caller frees with mem_free. That holds for null
        // input too, which yields an empty string and not null.
        char *safe = log_safe_text(c.text.c_str());
        ASSERT_NE(safe, nullptr);
        EXPECT_EQ(std::string(safe), c.expected) << c.text;
        mem_free(safe);
    }
    char *none = log_safe_text(nullptr);
    EXPECT_STREQ(none, "");
    mem_free(none);
}

// Escaping covers the formatted text, arguments included, and both copies get the same result.
TEST_F(LogTest, ControlBytesReachSinkAndDebuggerCopyEscaped)
{
    std::string path = open_file_sink();
    LogChannel channel = log_open("Netplay");
    test::DebugCapture capture;
    log_error(channel, "Unknown resource `%s'.", "x\x1b]0;owned\a");
    EXPECT_EQ(test::read_file(path), "Netplay: Error - Unknown resource `x\\x1b]0;owned\\x07'.\n");
    EXPECT_EQ(capture.lines(),
              std::vector<std::string>{"*** Netplay: Error -  Unknown resource `x\\x1b]0;owned\\x07'."});
}

TEST_F(LogTest, StderrEchoCarriesWarningsAndErrorsWhileOn)
{
    std::string path = open_file_sink();
    LogChannel channel = log_open("C128MEM");
    // The sink is already open, so the debugger copy has left stderr and what arrives in this pipe
    // is the echo. Echoed lines have the sink's form, without "***".
    FdCapture err(STDERR_FILENO);
    log_set_stderr_echo(1);
    log_message(channel, "a message");
    log_warning(channel, "a warning \x1b");
    log_error(LOG_CHANNEL_DEFAULT, "an error");
    // a detail line goes to the log only: a summary line tells the terminal
    log_detail(channel, LOG_LEVEL_ERROR, "a detail %d", 7);
    log_set_stderr_echo(0);
    log_error(channel, "after");
    std::string text = err.finish();
    EXPECT_EQ(text, "C128MEM: Warning - a warning \\x1b\nan error\n");
    EXPECT_EQ(test::read_file(path), "C128MEM: a message\nC128MEM: Warning - a warning \\x1b\nan error\n"
                                     "C128MEM: Error - a detail 7\nC128MEM: Error - after\n");
}

TEST_F(LogTest, StderrEchoLeavesTheLinesToTheTerminalWithoutAFileSink)
{
    // no sink: the debugger copy is on stderr already
    FdCapture err(STDERR_FILENO);
    log_set_stderr_echo(1);
    log_error(LOG_CHANNEL_DEFAULT, "once");
    // the sink is standard output: the terminal shows it there
    log_set_file_name("-", nullptr);
    ASSERT_EQ(log_init(), 0);
    FdCapture out(STDOUT_FILENO);
    log_error(LOG_CHANNEL_DEFAULT, "on stdout");
    std::string stdout_text = out.finish();
    log_set_stderr_echo(0);
    std::string text = err.finish();
    EXPECT_EQ(text, "***  once\n");
    EXPECT_EQ(stdout_text, "on stdout\n");
}
