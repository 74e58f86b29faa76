// The network messages between two real users on a shared spool folder (mode 1777,
// as /tmp): one runs the program, the other a user made for the test with useradd
// (removed afterwards) who sends with optigrad-send, or floods the program through
// the service as any local user can. Without root the tests skip.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "frame/netspool.h"
#include "support/cp866.h"
#include "tests/e2e/e2e_harness.h"

namespace {

namespace fs = std::filesystem;
using e2e::Picture;
using e2e::Session;

constexpr auto kPatience = std::chrono::seconds(60);

// Wraps a string in single quotes for the shell command that StartSend builds. A quote cannot be
// escaped inside single quotes, so each one closes the string, adds an escaped quote and opens it
// again: a'b becomes 'a'\''b'. Spaces and line breaks then reach the program as part of one
// argument.
std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The text is compared in the program's own encoding, so callers pass Cyrillic as _cp literals.
// Where it was found, and in which colour, is dropped.
bool Shows(const Picture& p, const std::string& text) {
    int x = 0, y = 0;
    uint8_t ink = 0;
    return e2e::FindTextInAnyColour(p, text, x, y, ink);
}

// The program in its home folder on the shared spool, with its dialogs in the 8x8
// font that the test reads off the pictures.
class Program {
  public:
    // The settings file is written before the start so that the program finds the font choice when
    // it comes up. The folder is made first because an ofstream does not create folders.
    bool Start(const std::string& script, const std::string& spool) {
        std::error_code ec;
        fs::create_directories(s_.Home() + "/SAVE", ec);
        std::ofstream(s_.IniFile(), std::ios::binary)
            << std::string("[Шрифты]\r\nШрифт диалогов(сообщений)=0\r\n"_cp);
        pid_ = s_.Start(script, {}, {"OPTIGRAD_NET=" + spool});
        return pid_ > 0;
    }
    // Ends a program that a failed assertion left running. The negative pid signals its whole
    // process group, the second kill the process itself. The check on pid_ matters: kill with 0
    // would hit the test's own group.
    ~Program() {
        if (pid_ > 0) {
            ::kill(-pid_, SIGKILL);
            ::kill(pid_, SIGKILL);
            s_.Finish(pid_);
        }
    }
    std::string Shot(const std::string& name) const { return s_.Shots() + "/" + name + ".png"; }
    bool WaitForShot(const std::string& name) const {
        const auto giveUp = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < giveUp) {
            if (fs::exists(Shot(name))) return true;
            // A program that has ended takes no more pictures, so waiting on is pointless. The
            // file is looked for once more because it may have appeared between the first look and
            // the exit.
            if (!e2e::Running(pid_)) return fs::exists(Shot(name));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // A missing picture fails the test without stopping it; the checks that follow then run on
    // whatever p holds.
    Picture Load(const std::string& name) const {
        Picture p;
        EXPECT_TRUE(e2e::LoadPicture(Shot(name), p)) << "no picture " << name;
        return p;
    }
    // Creates the file a script's waitfile step is held on. The temporary stream closes at the end
    // of the statement, so the file is complete on return.
    void Release(const std::string& file) const { std::ofstream(s_.Home() + "/" + file) << "go"; }
    e2e::RunResult Finish() {
        const e2e::RunResult r = s_.Finish(pid_);
        // The process is gone and its number may be reused, so the destructor must not signal it.
        pid_ = 0;
        return r;
    }

  private:
    Session s_;
    int pid_ = 0;
};

// The user the program runs as: E2E_AS_USER when the tests run as root, else root.
uid_t ProgramUid() {
    const char* uid = std::getenv("E2E_AS_USER");
    // The variable is read as a numeric uid; unset or empty gives 0, which is root.
    return uid && *uid ? static_cast<uid_t>(std::strtoul(uid, nullptr, 10)) : 0;
}

// Makes the second user, the spool and a copy of the sender for each test. An empty name_, spool_
// or bin_ means that piece was not made, and TearDown, which also runs after a skip or a failed
// assertion in SetUp, passes it over.
class TwoUsersOnTheSpool : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "the second user can only be made by root";
        // The process id keeps parallel runs apart, cut to five digits at most: 1234567 gives
        // ogs34567.
        name_ = "ogs" + std::to_string(::getpid() % 100000);
        const std::string add = "useradd -M -N -s /usr/sbin/nologin " + name_ + " >/dev/null 2>&1";
        if (std::system(add.c_str()) != 0) {
            // Without this TearDown would delete an account of that name that this run did not
            // make.
            name_.clear();
            GTEST_SKIP() << "useradd could not make the test user";
        }
        const passwd* pw = ::getpwnam(name_.c_str());
        ASSERT_NE(pw, nullptr);
        uid_ = pw->pw_uid;
        gid_ = pw->pw_gid;
        ASSERT_NE(uid_, ProgramUid());
        // A writable array, because mkdtemp fills in the XXXXXX in place. It makes the folder with
        // mode 0700, so the chmod below is what lets the second user in.
        char spool[] = "/tmp/optigrad-sendspool-XXXXXX";
        ASSERT_NE(::mkdtemp(spool), nullptr);
        spool_ = spool;
        ::chmod(spool_.c_str(), 01777);
        // optigrad-send where the second user can run it.
        char bin[] = "/tmp/optigrad-sendbin-XXXXXX";
        ASSERT_NE(::mkdtemp(bin), nullptr);
        bin_ = bin;
        ::chmod(bin_.c_str(), 0755);
        fs::copy_file(OPTIGRAD_SEND_PATH, bin_ + "/optigrad-send");
        ::chmod((bin_ + "/optigrad-send").c_str(), 0755);
    }
    void TearDown() override {
        std::error_code ec;
        for (const std::string& dir : {spool_, bin_})
            if (!dir.empty()) fs::remove_all(dir, ec);
        if (!name_.empty()) std::system(("userdel " + name_ + " >/dev/null 2>&1").c_str());
    }

    // optigrad-send as the second user, in the background; its output in out/err.
    pid_t StartSend(const std::vector<std::string>& args, const std::string& out,
                    const std::string& err) const {
        // Each exec replaces the process before it, from the shell through setpriv and env to
        // optigrad-send, so the pid returned by StartSend yields the sender's own exit status. The
        // shell opens the redirections while still root, so the second user needs no right to
        // create those files.
        std::string command = "exec setpriv --reuid=" + std::to_string(uid_) +
                              " --regid=" + std::to_string(gid_) +
                              " --clear-groups env OPTIGRAD_NET=" + Quote(spool_) + " " +
                              Quote(bin_ + "/optigrad-send");
        for (const std::string& a : args) command += " " + Quote(a);
        command += " >" + Quote(out) + " 2>" + Quote(err);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return pid;
    }

    // The second user drops `count` messages into the mailbox of connection 1
    // through the service; the number that went out.
    int Flood(int count, const std::string& text) const {
        // The child cannot hand a count back through memory, so it writes it as text into this
        // pipe. The parent returns -1 when nothing arrives.
        int pipeFd[2];
        if (::pipe(pipeFd) != 0) return -1;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(pipeFd[0]);
            // The order matters: after setuid the process is no longer root and could not change
            // its groups any more.
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid_) != 0 || ::setuid(uid_) != 0)
                ::_exit(120);
            // Opened after the change of user, so that the spool is joined as the second user.
            NetSpool own;
            int sent = 0;
            // If the spool cannot be joined, sent stays 0 and the caller's comparison with count
            // fails.
            if (own.Open(spool_))
                for (int i = 0; i < count; ++i) sent += own.Send(1, text) == NetOk ? 1 : 0;
            own.Close();
            const std::string line = std::to_string(sent);
            if (::write(pipeFd[1], line.data(), line.size()) < 0) ::_exit(121);
            ::_exit(0);
        }
        ::close(pipeFd[1]);
        // Zero-filled, with one byte kept out of the read, so that atoi finds a terminated string.
        char buf[32] = {};
        const ssize_t n = ::read(pipeFd[0], buf, sizeof buf - 1);
        ::close(pipeFd[0]);
        ::waitpid(pid, nullptr, 0);
        return n > 0 ? std::atoi(buf) : -1;
    }

    std::string name_, spool_, bin_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

// Rereads the whole file every 10 ms until the text is in it. It does not watch the writer, so a
// sender that fails early is noticed at the deadline.
bool WaitForText(const std::string& file, const std::string& text) {
    const auto giveUp = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < giveUp) {
        if (e2e::ReadFile(file).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

int ExitOf(pid_t pid) {
    int status = 0;
    // Blocks until the child ends, without a deadline. A child killed by a signal gives -1, which
    // cannot be mistaken for an exit status.
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The program answers the first message; the answer comes back to the sender,
// who reads it while the program still runs.
constexpr const char* kAnswering = R"(shot ready
waitfile @HOME@/go
wait 2000
shot message
text о
shot reply
text Ответ программы
key Enter
shot sent
key Enter
waitfile @HOME@/done
key Alt+X
text д
)";

// Two files order the processes. "go" is released once the sender reports the message sent, so it
// is waiting when the script moves on. "done" is released after the sender has exited, so the
// program still runs while its answer is read.
TEST_F(TwoUsersOnTheSpool, OptigradSendReachesTheOtherUsersProgramAndItsAnswerComesBack) {
    Program program;
    ASSERT_TRUE(program.Start(kAnswering, spool_));
    ASSERT_TRUE(program.WaitForShot("ready")) << "the program did not come up";

    const std::string out = spool_ + "-send.out", err = spool_ + "-send.err";
    const std::string recipient = NetUserName(ProgramUid());
    const pid_t send = StartSend({"--wait", recipient, "Привет от соседа"}, out, err);
    ASSERT_TRUE(WaitForText(out, "Сообщение послано")) << e2e::ReadFile(err);
    program.Release("go");
    ASSERT_TRUE(program.WaitForShot("sent")) << "the program did not send its answer";
    EXPECT_EQ(ExitOf(send), 0) << e2e::ReadFile(err);
    program.Release("done");  // the program runs until the answer has been read
    EXPECT_NE(e2e::ReadFile(out).find("Ответ от " + recipient + ": Ответ программы"),
              std::string::npos)
        << e2e::ReadFile(out) << e2e::ReadFile(err);
    const e2e::RunResult r = program.Finish();
    EXPECT_EQ(r.exitCode, 0) << r.errText;

    const Picture message = program.Load("message");
    EXPECT_TRUE(Shows(message, "Сетевое сообщение"_cp));
    EXPECT_TRUE(Shows(message, "Привет от соседа"_cp));
    EXPECT_FALSE(Shows(message, "[2]")) << "the sender's mark was shown as text";
    EXPECT_TRUE(Shows(message, name_)) << "the sender was not named";
    EXPECT_FALSE(Shows(program.Load("reply"), "Имя пользователя"_cp))
        << "the program did not know where the answer goes";
    EXPECT_TRUE(Shows(program.Load("sent"), "Сообщение послано..."_cp));
    fs::remove(out);
    fs::remove(err);
}

TEST_F(TwoUsersOnTheSpool, OptigradSendRefusesWhatTheProgramWouldNotSend) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    const std::string recipient = NetUserName(ProgramUid());
    // The cases expect status 2 for malformed arguments, a control character or a missing text,
    // and 1 for well-formed ones that cannot be delivered.
    const std::vector<Case> cases = {
        {{recipient, std::string(80, 'x')}, 1, "текст длиннее"},
        {{recipient, "line\nbreak"}, 2, "управляющие символы"},
        {{"nosuchuser" + name_, "hello"}, 1, "нет запущенной программы"},
        {{recipient}, 2, "нужны имя пользователя и текст"},
    };
    Program program;
    ASSERT_TRUE(program.Start("shot ready\nwaitfile @HOME@/go\nkey Alt+X\ntext д\n", spool_));
    // The recipient must be running first; otherwise the overlong text could be refused for want
    // of a program to take it.
    ASSERT_TRUE(program.WaitForShot("ready"));
    const std::string out = spool_ + "-send.out", err = spool_ + "-send.err";
    for (const Case& c : cases) {
        // Waiting for the exit before reading err ensures the text is complete. The files are
        // shared by all cases, but the shell truncates them at each start.
        EXPECT_EQ(ExitOf(StartSend(c.args, out, err)), c.status) << c.args.back();
        EXPECT_NE(e2e::ReadFile(err).find(c.says), std::string::npos)
            << c.args.back() << ": " << e2e::ReadFile(err);
    }
    program.Release("go");
    EXPECT_EQ(program.Finish().exitCode, 0);
    fs::remove(out);
    fs::remove(err);
}

// A flood: one box with the count of the rest, and Alt+X in it reaches the menu.
constexpr const char* kFlooded = R"(shot ready
waitfile @HOME@/go
wait 2000
shot flood
key Alt+X
shot quit
text д
)";

TEST_F(TwoUsersOnTheSpool, AFloodFromAnotherUserTakesOneBoxAndTheMenuKeysStillReachTheProgram) {
    Program program;
    ASSERT_TRUE(program.Start(kFlooded, spool_));
    ASSERT_TRUE(program.WaitForShot("ready"));
    // The script is held until "go", so all 3000 messages are sent before it moves on. The box
    // shows one and counts the rest: 3000 - 1 = 2999.
    ASSERT_EQ(Flood(3000, "flood"), 3000);
    program.Release("go");
    const e2e::RunResult r = program.Finish();
    EXPECT_EQ(r.exitCode, 0) << "Alt+X did not end the flooded program: " << r.errText;

    const Picture flood = program.Load("flood");
    EXPECT_TRUE(Shows(flood, "Сетевое сообщение"_cp));
    EXPECT_TRUE(Shows(flood, "Ещё сообщений от этого отправителя: 2999"_cp))
        << "the flood was not counted in one box";
    const Picture quit = program.Load("quit");
    EXPECT_TRUE(Shows(quit, "Выход"_cp)) << "Alt+X did not reach the menu";
    EXPECT_FALSE(Shows(quit, "Сетевое сообщение"_cp)) << "another box of the flood opened";
}

}  // namespace
