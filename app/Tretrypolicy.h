#pragma once
// When a failed transfer is tried again, and after how long: transient failures only (no
// connection, reset, time-out, cut transfer, HTTP 408, 429 and 5xx), a bounded number of times,
// with exponential backoff and jitter, or after the server's Retry-After within a bound.

#include <random>
#include <string>

namespace kv {

class TRetryPolicy {
  public:
    // 1: no retry (the dialog's behaviour: a person is there to press Start again).
    int MaxAttempts = 1;
    double BaseDelaySeconds = 2;
    double MaxDelaySeconds = 60;
    // The longest Retry-After honoured; a longer one is cut to this.
    double MaxRetryAfterSeconds = 300;

    // Whether a failure with libcurl's result `curlCode` and the HTTP status `httpStatus` (0
    // when no response came) may go away by itself.
    static bool IsTransient(int curlCode, long httpStatus);
    // Seconds to wait before retry number `retry` (1 for the first): the server's Retry-After
    // when it gave one (`retryAfterSeconds` >= 0), bounded; else BaseDelaySeconds doubled per
    // retry up to MaxDelaySeconds, of which a random half is taken off so that many
    // workstations scheduled at the same minute do not come back together.
    double Delay(int retry, double retryAfterSeconds, std::mt19937& random) const;
    // A Retry-After value: delay-seconds or an HTTP date (`now` in seconds since the epoch);
    // -1 when it is neither. A date in the past gives 0.
    static double ParseRetryAfter(const std::string& value, long long now);
};

}  // namespace kv
