// The blocking wait of both hosts: a key, a wake-up from another thread, or
// the time running out ends it; nothing spins meanwhile.
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/manual_host.h"
#include "platform/terminal_host.h"

namespace {

TEST(ManualHostWait, KeyWakeAndTimeoutEachEndTheWait) {
    ManualHost host;
    host.AddKey({false, 'a'}, 500);
    EXPECT_FALSE(host.WaitKeyOrWake(200)) << "the time ran out first";
    EXPECT_EQ(host.nowMs, 200u);
    host.Wake();
    EXPECT_FALSE(host.WaitKeyOrWake(-1)) << "a wake-up ends it at once";
    EXPECT_EQ(host.nowMs, 200u);
    EXPECT_TRUE(host.WaitKeyOrWake(-1));
    EXPECT_EQ(host.nowMs, 500u);
    EXPECT_TRUE(host.WaitKeyOrWake(-1)) << "the key is not consumed";
    PcKey key;
    EXPECT_TRUE(host.WaitKey(0, key));
    EXPECT_THROW(host.WaitKeyOrWake(-1), KeysExhausted);
}

// A loop that looks for keys after the script ran out ends ten minutes of
// emulated time after the last key, however often it looks.
TEST(ManualHostWait, AnIdleScriptEndsInEmulatedTime) {
    ManualHost host;
    host.AddKey({false, 'a'}, 1000);
    PcKey key;
    host.WaitKey(-1, key);
    uint64_t polls = 0;
    EXPECT_THROW(
        for (;;) {
            if (host.KeyWaiting()) break;
            ++polls;
            host.SleepMs(250);
        },
        KeysExhausted);
    EXPECT_EQ(host.nowMs, 1000u + 600000u + 250u);
    EXPECT_EQ(polls, 2401u);
}

// The terminal host in a pseudo-terminal of its own: the wait sleeps (no CPU
// time), ends on Wake from another thread, and ends on a typed key.
TEST(TerminalHostWait, SleepsUntilWokenOrAKeyArrives) {
    int master = -1;
    pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        TerminalHost host;
        std::thread waker([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            host.Wake();
        });
        struct rusage before {
        }, after{};
        getrusage(RUSAGE_SELF, &before);
        bool key = host.WaitKeyOrWake(5000);
        getrusage(RUSAGE_SELF, &after);
        waker.join();
        auto cpuUs = [](const struct rusage& r) {
            return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000000 + r.ru_utime.tv_usec + r.ru_stime.tv_usec;
        };
        if (key || cpuUs(after) - cpuUs(before) > 100000) _exit(10);
        if (write(1, "R", 1) != 1) _exit(11);  // ready for the key
        if (!host.WaitKeyOrWake(5000)) _exit(12);
        PcKey typed;
        if (!host.WaitKey(0, typed) || typed != PcKey{false, 'x'}) _exit(13);
        // Asked in a tight loop with nothing typed, it answers without waiting.
        for (int i = 0; i < 100000; ++i)
            if (host.KeyWaiting()) _exit(14);
        _exit(0);
    }
    char ready = 0;
    while (read(master, &ready, 1) == 1 && ready != 'R') {}
    ASSERT_EQ(ready, 'R');
    ASSERT_EQ(write(master, "x", 1), 1);
    int status = 0;
    waitpid(child, &status, 0);
    close(master);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
