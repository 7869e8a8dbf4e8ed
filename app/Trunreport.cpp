/*
 * Stands between an update run and its view. Each call is passed on to the inner view, while each
 * step is timed and written to the log. RowStarted pushes a "running" step and notes its start
 * time. RowFinished either completes that last step or, when no step of that row is running,
 * records a skipped one. Message and Failure keep their latest text for the one-line JSON summary.
 * With no inner view, questions get the flags' safe default answer and failures go to standard
 * error.
 */
#include "app/Trunreport.h"

#include <iostream>

#include "common/Jsonwriter.h"
#include "common/Numbers.h"
#include "common/Showmsg.h"

namespace kv {
namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

TRunReport::TRunReport(TUpdateView* inner, TRunLog& log) : Inner(inner), Log(log) {}

// The names are indexed by TUpdateRow, so their order must follow the enum; a value outside 0 to
// urRowCount-1 shows as "?".
const char* TRunReport::StepName(TUpdateRow row) {
    static const char* const names[urRowCount] = {"check", "download", "extract",
                                                  "ndx",   "mdx",      "install"};
    return row >= 0 && row < urRowCount ? names[row] : "?";
}

void TRunReport::RowStarted(TUpdateRow row) {
    // A row started twice keeps only its later start time.
    Started[row] = std::chrono::steady_clock::now();
    FSteps.push_back({row, 0, "running"});
    Log.Line(std::string("step ") + StepName(row) + " started");
    if (Inner != nullptr) {
        Inner->RowStarted(row);
    }
}

void TRunReport::RowFinished(TUpdateRow row, TRowPicture picture) {
    // Only the last step is examined, so a finish matches a start only when no other row has
    // started in between.
    const bool started =
        !FSteps.empty() && FSteps.back().Row == row && FSteps.back().Result == "running";
    if (!started) {
        // A switched-off action ends without having started.
        FSteps.push_back({row, 0, "skipped"});
    } else {
        FSteps.back().Seconds = SecondsSince(Started[row]);
        // Any picture other than the cross counts as "ok".
        FSteps.back().Result = picture == TRowPicture::Cross ? "failed" : "ok";
    }
    // A skipped step logs zero seconds, for example "step mdx skipped (0.000 s)".
    Log.Line(std::string("step ") + StepName(row) + " " + FSteps.back().Result + " (" +
             FormatC("%.3f", FSteps.back().Seconds) + " s)");
    if (Inner != nullptr) {
        Inner->RowFinished(row, picture);
    }
}

void TRunReport::RowText(TUpdateRow row, const std::string& text) {
    if (Inner != nullptr) {
        Inner->RowText(row, text);
    }
}

void TRunReport::ProgressText(const std::string& text) {
    if (Inner != nullptr) {
        Inner->ProgressText(text);
    }
}

void TRunReport::Note(const std::string& text) {
    Log.Line("note: " + text);
}

void TRunReport::Message(const std::string& text) {
    FLastMessage = text;
    Log.Line("message: " + text);
    if (Inner != nullptr) {
        Inner->Message(text);
    }
}

void TRunReport::InstallingChanged(bool installing) {
    if (Inner != nullptr) {
        Inner->InstallingChanged(installing);
    }
}

int TRunReport::Ask(const std::string& text, const std::string& caption, int flags) {
    // The question and its answer are logged whoever answered, so a quiet run's log shows which
    // default it took.
    const int answer =
        Inner != nullptr ? Inner->Ask(text, caption, flags) : SafeDefaultAnswer(flags);
    Log.Line("question: " + caption + ": " + text + "\nanswer: " + std::to_string(answer));
    return answer;
}

void TRunReport::BatchOutput(const std::string& line) {
    Log.Line("batch: " + line);
    if (Inner != nullptr) {
        Inner->BatchOutput(line);
    }
}

const char* TRunReport::OutcomeWord(TRunOutcome outcome, bool cancelled) {
    switch (outcome) {
        case TRunOutcome::Succeeded:
            return "updated";
        case TRunOutcome::Unchanged:
            return "unchanged";
        case TRunOutcome::Aborted:
            return "aborted";
        case TRunOutcome::Refused:
            return "refused";
        case TRunOutcome::Failed:
            break;
    }
    // Failed gives "failed", or "aborted" when the run was being cancelled; a value outside the
    // enum also ends here.
    return cancelled ? "aborted" : "failed";
}

void TRunReport::Failure(const std::string& text, const std::string& caption) {
    FLastError = text;
    Log.Line("error: " + text);
    if (Inner != nullptr) {
        Inner->Failure(text, caption);
    } else {
        std::cerr << caption << ": " << text << std::endl;
    }
}

std::string TRunReport::JsonString(const std::string& text) {
    return kv::JsonString(text);
}

std::string TRunReport::Json(const std::string& outcome, int exitCode, long long bytes,
                             const std::vector<std::string>& files, double seconds,
                             const TManifest* signature) const {
    // The members always come in this order: outcome, exit_code, bytes_downloaded, seconds, steps,
    // files_installed, signature, message, error. Every text passes through JsonString.
    std::string json = "{\"outcome\":" + JsonString(outcome) +
                       ",\"exit_code\":" + std::to_string(exitCode) +
                       ",\"bytes_downloaded\":" + std::to_string(bytes) +
                       ",\"seconds\":" + FormatC("%.3f", seconds) + ",\"steps\":[";
    for (std::size_t i = 0; i < FSteps.size(); ++i) {
        // Each step becomes an object such as {"step":"download","result":"ok","seconds":12.345};
        // a step that never ended keeps "running".
        json += std::string(i == 0 ? "" : ",") +
                "{\"step\":" + JsonString(StepName(FSteps[i].Row)) +
                ",\"result\":" + JsonString(FSteps[i].Result) +
                ",\"seconds\":" + FormatC("%.3f", FSteps[i].Seconds) + "}";
    }
    json += "],\"files_installed\":[";
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (i > 0) {
            json += ',';
        }
        json += JsonString(files[i]);
    }
    // message and error hold the last texts given since NewRun, and are empty strings rather than
    // null when none was given.
    json += "],\"signature\":" + JsonSignature(signature) +
            ",\"message\":" + JsonString(FLastMessage) + ",\"error\":" + JsonString(FLastError) +
            "}";
    return json;
}

std::string TRunReport::JsonSignature(const TManifest* signature) {
    // A manifest without a key id was not verified, so it gives null, as a missing one does.
    if (signature == nullptr || signature->SignatureKeyId.empty()) {
        return "null";
    }
    return "{\"key_id\":" + JsonString(signature->SignatureKeyId) +
           ",\"trusted_comment\":" + JsonString(signature->TrustedComment) + "}";
}

}  // namespace kv
