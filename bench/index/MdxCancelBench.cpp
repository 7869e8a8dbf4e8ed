// How soon Cancel ends the .MDX step, against the time of the whole step in the same run.
//
//   mdx_cancel_bench FOLDER LISTING [ROUNDS]
//
// FOLDER holds the tables LISTING names. Each round builds the whole listing once (the
// reference), then again for each of five moments (10% ... 90% of that build's time) at which
// another thread "presses Cancel" (sets the flag the dialog's Cancel sets); the build's callback
// answers it as the dialog's does (it processes events, then answers whether Cancel was pressed).
// Printed: the step's time, the time from each press to the end of the step as a ratio of the
// step's time, and the longest time the window goes without processing its events, overall (the
// creator also processes them between entries) and between two calls of one build's callback.
// Each round also builds once without a callback, to show what watching the build costs.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "common/Numbers.h"
#include "common/Processmessages.h"
#include "index/Tmdxcreator.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

struct Outcome {
    double Step = 0;              // s, from the start to the end of CreateMdx
    double Latency = 0;           // s, from the press to the end (cancelled runs)
    double LongestGap = 0;        // s, between two rounds of event processing
    double LongestInsideGap = 0;  // s, between two calls of one build's callback
    bool Aborted = false;
};

// One build of the listing; Cancel pressed `pressAfter` seconds in (negative: never); without
// `watched`, no callback at all.
Outcome Build(const std::string& folder, const std::string& listing, double pressAfter,
              bool watched = true) {
    kv::TMdxCreator creator;
    creator.SetMdxListingFile(listing);
    creator.SetDatabasePath(folder);
    std::string problems;
    if (!creator.ValidateMdxListingFile(problems)) {
        std::fprintf(stderr, "mdx_cancel_bench: %s\n", problems.c_str());
        std::exit(1);
    }
    std::atomic<bool> pressed{false};
    Clock::time_point pressedAt{};
    Clock::time_point last = Clock::now();
    Clock::time_point lastCall = last;
    bool fromCallback = false;
    bool creatorPolled = true;  // since the last call of the callback
    Outcome outcome;
    kv::SetProcessMessagesHook([&] {
        const Clock::time_point now = Clock::now();
        outcome.LongestGap = std::max(outcome.LongestGap, Seconds(now - last));
        last = now;
        creatorPolled = creatorPolled || !fromCallback;
    });
    if (watched) {
        creator.SetProgress([&](const kv::TXbBuildProgress&) {
            fromCallback = true;
            kv::ProcessMessages();
            fromCallback = false;
            if (!creatorPolled) {
                outcome.LongestInsideGap =
                    std::max(outcome.LongestInsideGap, Seconds(last - lastCall));
            }
            creatorPolled = false;
            lastCall = last;
            return !pressed.load();
        });
    }
    const Clock::time_point start = Clock::now();
    std::thread presser;
    if (pressAfter >= 0) {
        presser = std::thread([&] {
            std::this_thread::sleep_until(start + std::chrono::duration<double>(pressAfter));
            pressedAt = Clock::now();
            pressed = true;
        });
    }
    creator.CreateMdx(nullptr);
    const Clock::time_point end = Clock::now();
    kv::SetProcessMessagesHook(nullptr);
    if (presser.joinable()) {
        presser.join();
    }
    outcome.Step = Seconds(end - start);
    outcome.Aborted = creator.GetAbort();
    if (pressed && outcome.Aborted) {
        outcome.Latency = Seconds(end - pressedAt);
    }
    return outcome;
}

std::string F(double v, int decimals) {
    return kv::FormatFixed(v, decimals);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: mdx_cancel_bench FOLDER LISTING [ROUNDS]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::string listing = argv[2];
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    const double moments[] = {0.1, 0.3, 0.5, 0.7, 0.9};
    double longestGap = 0;
    double longestInsideGap = 0;
    std::vector<double> ratios;
    std::vector<double> steps;
    std::vector<double> costs;
    for (int r = 0; r < rounds; ++r) {
        const Outcome plain = Build(folder, listing, -1, false);
        const Outcome full = Build(folder, listing, -1);
        steps.push_back(full.Step);
        costs.push_back(full.Step / plain.Step);
        std::printf("round %d: without a callback %s s\n", r + 1, F(plain.Step, 3).c_str());
        longestGap = std::max(longestGap, full.LongestGap);
        std::printf("round %d: whole step %s s, longest gap %s ms\n", r + 1,
                    F(full.Step, 3).c_str(), F(full.LongestGap * 1000, 1).c_str());
        for (double moment : moments) {
            const Outcome cancelled = Build(folder, listing, moment * full.Step);
            longestGap = std::max(longestGap, cancelled.LongestGap);
            longestInsideGap = std::max(longestInsideGap, cancelled.LongestInsideGap);
            if (!cancelled.Aborted) {
                std::printf("  cancel at %s%%: the step ended first\n", F(moment * 100, 0).c_str());
                continue;
            }
            ratios.push_back(cancelled.Latency / full.Step);
            std::printf("  cancel at %s%%: ended %s ms later (ratio %s), longest gap %s ms\n",
                        F(moment * 100, 0).c_str(), F(cancelled.Latency * 1000, 1).c_str(),
                        F(cancelled.Latency / full.Step, 4).c_str(),
                        F(cancelled.LongestGap * 1000, 1).c_str());
        }
    }
    std::sort(ratios.begin(), ratios.end());
    std::sort(steps.begin(), steps.end());
    std::sort(costs.begin(), costs.end());
    if (ratios.empty()) {
        return 1;
    }
    std::printf("whole step (median) %s s; with / without a callback: median %s\n",
                F(steps[steps.size() / 2], 3).c_str(), F(costs[costs.size() / 2], 3).c_str());
    std::printf("cancel to end of step / whole step: median %s, worst %s\n",
                F(ratios[ratios.size() / 2], 4).c_str(), F(ratios.back(), 4).c_str());
    std::printf(
        "longest time without processing events: %s ms; between two calls of one build's "
        "callback: %s ms\n",
        F(longestGap * 1000, 1).c_str(), F(longestInsideGap * 1000, 1).c_str());
    return 0;
}
