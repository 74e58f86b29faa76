// optigrad-send: sends a network message to the running program of a user, through
// the same message service the program uses (the spool folder of OPTIGRAD_NET, or
// the user's own one), with the same checks and the same 80-character limit.
//
//   optigrad-send [--wait] USER TEXT...
//
// The message goes out in the name of the sender's own running program when there
// is one, so that the answer arrives there; with --wait it goes out in the name of
// this command, which then waits for the answer and prints it.
// Exit status: 0 sent (and, with --wait, answered), 1 not sent or no answer, 2 bad
// usage.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/core/version.h"
#include "frame/netspool.h"
#include "support/cp866.h"
#include "support/strutil.h"

namespace {

// How long --wait waits for the answer at most.
constexpr int kWaitSeconds = 10 * 60;
constexpr int kPollMs = 100;

volatile std::sig_atomic_t gStop = 0;

void OnStopSignal(int) {
    gStop = 1;
}

void Say(const std::string& cp866Text) {
    std::printf("%s\n", cp866::ToUtf8(cp866Text).c_str());
    std::fflush(stdout);
}

int Fail(const std::string& cp866Text, int status = 1) {
    std::fprintf(stderr, "optigrad-send: %s\n", cp866::ToUtf8(cp866Text).c_str());
    return status;
}

constexpr std::string_view kUsage =
    "Использование: optigrad-send [КЛЮЧИ] ПОЛЬЗОВАТЕЛЬ ТЕКСТ...\n"
    "Посылает сетевое сообщение запущенной программе optigrad пользователя: оно\n"
    "показывается в окне \"Сетевое сообщение\" с именем отправителя. Текст вместе с\n"
    "номером подключения отправителя — не длиннее 80 символов. Без --wait ответ\n"
    "приходит в вашу запущенную программу optigrad, если она есть.\n"
    "\n"
    "Ключи:\n"
    "  -w, --wait                  ждать ответа (до 10 минут) и напечатать его\n"
    "  -h, --help                  эта справка\n"
    "  --version                   версия\n"
    "\n"
    "Окружение:\n"
    "  OPTIGRAD_NET=ПАПКА          папка сетевых сообщений, как у программы (по\n"
    "                              умолчанию /tmp/optigrad-net-<uid>)\n"
    "\n"
    "Код возврата: 0 — послано (с --wait — и получен ответ); 1 — не послано или\n"
    "ответа нет; 2 — ошибка в командной строке.\n";

struct Request {
    bool wait = false;
    std::string user;  // code page 866
    std::string text;  // code page 866
};

// Reads the command line; an empty message when it is good.
std::string ReadArgs(int argc, char** argv, Request& r, bool& help, bool& version) {
    std::vector<std::string> words;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (options && a == "--") {
            options = false;
        } else if (options && (a == "-w" || a == "--wait")) {
            r.wait = true;
        } else if (options && (a == "-h" || a == "--help")) {
            help = true;
        } else if (options && a == "--version") {
            version = true;
        } else if (options && a.size() > 1 && a[0] == '-') {
            return "неизвестный ключ "_cp + cp866::FromUtf8(a);
        } else {
            words.push_back(a);
            options = options && words.size() < 1;  // the text may begin with "-"
        }
    }
    if (help || version) return {};
    if (words.size() < 2) return "нужны имя пользователя и текст сообщения"_cp;
    r.user = Trim(cp866::FromUtf8(words[0]));
    for (std::size_t i = 1; i < words.size(); ++i)
        r.text += (i > 1 ? " " : "") + cp866::FromUtf8(words[i]);
    if (r.user.empty()) return "пустое имя пользователя"_cp;
    if (Trim(r.text).empty()) return "пустой текст сообщения"_cp;
    for (char c : r.text)
        if (static_cast<unsigned char>(c) < 32) return "в тексте есть управляющие символы"_cp;
    return {};
}

// The connection of the user's running program (the first, as the program's own
// reply finds it), never the own one; 0 when none runs.
int FindRecipient(const NetSpool& spool, const std::string& user) {
    const std::string wanted = Cap(UpStr(user), MaxNetUserName);
    for (const auto& [conn, name] : spool.Users())
        if (conn != spool.Connection() && UpStr(Trim(name)) == wanted) return conn;
    return 0;
}

// The text of an answer without its sender's connection mark.
std::string WithoutMark(const NetMessage& msg) {
    const std::string mark = "[" + std::to_string(msg.senderConn) + "]";
    if (msg.senderConn > 0 && msg.text.rfind(mark, 0) == 0) return msg.text.substr(mark.size());
    return msg.text;
}

int WaitForAnswer(NetSpool& spool) {
    for (int waited = 0; waited < kWaitSeconds * 1000 && !gStop; waited += kPollMs) {
        NetMessage msg;
        if (spool.Receive(msg)) {
            Say("Ответ от "_cp + msg.senderUser + ": " + WithoutMark(msg));
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    return Fail("ответа не было"_cp);
}

}  // namespace

int main(int argc, char** argv) {
    Request r;
    bool help = false, version = false;
    if (const std::string bad = ReadArgs(argc, argv, r, help, version); !bad.empty()) {
        Fail(bad, 2);
        std::fprintf(stderr, "Справка: optigrad-send --help\n");
        return 2;
    }
    if (help) {
        std::fputs(std::string(kUsage).c_str(), stdout);
        return 0;
    }
    if (version) {
        std::printf("optigrad-send (optigrad) %s\n", std::string(ProgramVersion).c_str());
        return 0;
    }

    const std::string dir = NetSpool::DirFromEnvironment();
    if (dir.empty()) return Fail("сетевые сообщения отключены (OPTIGRAD_NET=off)"_cp);
    NetSpool spool;
    if (!spool.Open(dir))
        return Fail("папка "_cp + cp866::FromUtf8(dir) + " : " + NetJoinFailureText(spool));

    const int target = FindRecipient(spool, r.user);
    if (target == 0)
        return Fail("у пользователя "_cp + r.user + " нет запущенной программы optigrad"_cp);
    // The answer goes to the own running program, unless this command waits for it.
    const int from = r.wait ? spool.Connection() : spool.OtherOwnConnection();
    const std::string mark = "[" + std::to_string(from > 0 ? from : spool.Connection()) + "]";
    if (mark.size() + r.text.size() > MaxNetText)
        return Fail("текст длиннее "_cp + std::to_string(MaxNetText - mark.size()) +
                    " символов"_cp);

    if (r.wait) {
        std::signal(SIGINT, OnStopSignal);
        std::signal(SIGTERM, OnStopSignal);
        std::signal(SIGHUP, OnStopSignal);
    }
    const int sent = from > 0 && from != spool.Connection()
                         ? spool.SendAs(from, target, mark + r.text)
                         : spool.Send(target, mark + r.text);
    if (sent != NetOk) return Fail("сообщение не послано"_cp);
    const std::string to = spool.UserOf(target);
    Say("Сообщение послано: "_cp + to + " (подключение "_cp + std::to_string(target) + ")");
    if (r.wait) return WaitForAnswer(spool);
    if (from > 0)
        Say("Ответ придёт в вашу программу optigrad (подключение "_cp + std::to_string(from) + ")");
    else
        Say("Ваша программа optigrad не запущена: ответ не придёт (ждать его: --wait)"_cp);
    return 0;
}
