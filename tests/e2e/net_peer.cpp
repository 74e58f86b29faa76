// net_peer: another copy on the message service, for pictures and manual checks.
//   net_peer SPOOL CONNECTION TEXT
// Joins the spool in SPOOL, waits (up to 20 s) until CONNECTION is held, sends it
// TEXT (UTF-8), then waits (up to 20 s) for a reply and prints it with its sender.
// Exit status 0 when a reply came, 1 otherwise, 2 for bad usage.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "frame/netspool.h"
#include "support/cp866.h"

namespace {

template <typename Done>
bool WaitFor(Done done) {
    for (int i = 0; i < 4000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: net_peer SPOOL CONNECTION TEXT\n");
        return 2;
    }
    const int target = std::atoi(argv[2]);
    NetSpool spool;
    if (!spool.Open(argv[1])) {
        std::fprintf(stderr, "net_peer: cannot join the spool %s\n", argv[1]);
        return 1;
    }
    std::printf("net_peer: connection %d\n", spool.Connection());
    std::fflush(stdout);
    if (!WaitFor([&] { return !spool.UserOf(target).empty(); })) {
        std::fprintf(stderr, "net_peer: connection %d never came\n", target);
        return 1;
    }
    if (spool.Send(target, cp866::FromUtf8(argv[3])) != NetOk) {
        std::fprintf(stderr, "net_peer: the message could not be sent\n");
        return 1;
    }
    NetMessage reply;
    if (!WaitFor([&] { return spool.Receive(reply); })) {
        std::fprintf(stderr, "net_peer: no reply\n");
        return 1;
    }
    std::printf("net_peer: from %d (%s): %s\n", reply.senderConn, reply.senderUser.c_str(),
                cp866::ToUtf8(reply.text).c_str());
    return 0;
}
