/*
 * Decides whether a failed transfer gets another attempt and how long to wait first. libcurl's
 * result code, and for HTTP errors the status, pick out the transient failures. The wait is either
 * the server's Retry-After, capped, or an exponential backoff with jitter. ParseRetryAfter reads
 * the header's text as seconds or as an HTTP date, and its -1 for unreadable text makes Delay fall
 * back to the backoff.
 */
#include "app/Tretrypolicy.h"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>

namespace kv {

bool TRetryPolicy::IsTransient(int curlCode, long httpStatus) {
    // The status matters only with CURLE_HTTP_RETURNED_ERROR: 408, 429 and any 5xx are retried,
    // and every other HTTP error, such as 404 or 403, is final.
    if (curlCode == CURLE_HTTP_RETURNED_ERROR) {
        return httpStatus == 408 || httpStatus == 429 || (httpStatus >= 500 && httpStatus <= 599);
    }
    switch (curlCode) {
        case CURLE_COULDNT_CONNECT:     // refused, unreachable
        case CURLE_OPERATION_TIMEDOUT:  // connect time-out or stalled transfer
        case CURLE_PARTIAL_FILE:        // cut before the announced length
        case CURLE_RECV_ERROR:          // reset
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
            return true;
        default:
            return false;
    }
}

double TRetryPolicy::Delay(int retry, double retryAfterSeconds, std::mt19937& random) const {
    if (retryAfterSeconds >= 0) {
        return std::min(retryAfterSeconds, MaxRetryAfterSeconds);
    }
    // With the defaults, retry 1 gives 2 s, retry 3 gives 8 s and retry 7 gives 128 s, cut to 60;
    // a retry of 0 or below counts as 1.
    const double full =
        std::min(MaxDelaySeconds, BaseDelaySeconds * std::pow(2.0, std::max(0, retry - 1)));
    std::uniform_real_distribution<double> half(0.5, 1.0);
    // A factor drawn from [0.5, 1) keeps between half and all of the backoff, so 8 s becomes
    // something from 4 to 8 s.
    return full * half(random);
}

double TRetryPolicy::ParseRetryAfter(const std::string& value, long long now) {
    std::string text = value;
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.pop_back();
    }
    text.erase(0, std::min(text.size(), text.find_first_not_of(" \t")));
    if (text.empty()) {
        return -1;
    }
    if (text.find_first_not_of("0123456789") == std::string::npos) {
        // Nine digits always fit a 32-bit long for stol; anything longer is far above
        // MaxRetryAfterSeconds anyway.
        if (text.size() > 9) {
            return 1e9;  // absurdly long: the bound cuts it anyway
        }
        return static_cast<double>(std::stol(text));
    }
    // Text that is not all digits is read as a date by curl_getdate, which returns -1 for text it
    // cannot read.
    const time_t when = curl_getdate(text.c_str(), nullptr);
    if (when < 0) {
        return -1;
    }
    return std::max(0.0, static_cast<double>(when - now));
}

}  // namespace kv
