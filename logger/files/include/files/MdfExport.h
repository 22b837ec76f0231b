#pragma once
// Sessions as measurement data files (MDF 3.00, ".dat") for the analysis
// tools of the trade: one file per session, one data group, the raw codes
// as they are and each channel's conversion to physical values beside them.

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace tq {

class CLogDocument;
class FileProgress;
struct SessionRecord;

// The header texts the user enters before an export (31 characters each).
struct MdfHeaderTexts {
    std::string author;
    std::string department;
    std::string project;
    std::string vehicle;
};

enum class ReplaceAnswer { Yes, YesToAll, No, Cancel };
using AskReplace = std::function<ReplaceAnswer(const std::string& path)>;

// The whole file of one session. `now` stands in for a session without a
// start time.
std::vector<uint8_t> BuildMdfFile(const CLogDocument& doc, const SessionRecord& session, const MdfHeaderTexts& texts,
                                  std::time_t now);

// "<base>-<session name>" with the session's name made safe for a file
// name; the base alone without a session.
std::string MakeSessionFileName(const std::string& base, const SessionRecord* session);

// One session to `path`, or every session to "<path without .dat>-<name>.dat"
// when `only` is null (an existing file is replaced only when `ask` agrees;
// without `ask` it is replaced). 0 success; 1 failure (told, no partial file)
// or cancel.
int ExportMdf(const CLogDocument& doc, const std::string& path, const SessionRecord* only, const MdfHeaderTexts& texts,
              const AskReplace& ask, FileProgress* progress);

} // namespace tq
