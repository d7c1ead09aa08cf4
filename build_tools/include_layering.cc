/*
 * Decides from folder names alone whether each quoted include points to a permitted folder, and
 * separately looks for include cycles in the service. A path is cut to its directory and then to
 * the nearest folder in the table of allowed includes, and that table gives the verdict. The cycle
 * search joins a header and its source into one node and walks the resulting graph depth first.
 * The tree scan feeds both checks: files are judged one by one as they are read, while cycles wait
 * until all the texts are collected.
 */
#include "include_layering.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

// Differs from kProgramPlatform below by service_protocol, so the platform folders may include the
// protocol but the program folders above them may not.
const std::set<std::string> kPlatform = {"platform/com", "platform/win32", "platform/fax_interfaces", "service_protocol"};

std::set<std::string> With(std::set<std::string> base, std::initializer_list<std::string> more) {
  base.insert(more);
  return base;
}

// The service's folders, lowest first: each includes only the ones before it.
const char* const kServiceFolders[] = {"time",  "records", "images",  "faults",  "line",   "network",
                                       "store", "service", "control", "objects", "daemon"};

// The folders each folder may include; its own is always allowed.
const std::map<std::string, std::set<std::string>>& AllowedIncludes() {
  // Built on the first call and kept, so iterators and end() taken from separate calls belong to
  // the same map.
  static const std::map<std::string, std::set<std::string>> allowed = [] {
    const std::set<std::string> kProgramPlatform = {"platform/com", "platform/win32", "platform/fax_interfaces"};
    const std::set<std::string> kSupport = With(kProgramPlatform, {"support"});
    const std::set<std::string> kFaxServer = With(kSupport, {"server_connection"});
    // The sets grow step by step. jobs and events both get this one, so neither may include the
    // other; only app may include both.
    const std::set<std::string> kReports = With(kFaxServer, {"reports"});
    std::map<std::string, std::set<std::string>> layers = {
        {"app", With(kReports, {"jobs", "events"})},
        {"jobs", kReports},
        {"events", kReports},
        {"reports", kFaxServer},
        {"server_connection", kSupport},
        {"support", kProgramPlatform},
        {"platform/com", kPlatform},
        {"platform/win32", kPlatform},
        {"platform/fax_interfaces", kPlatform},
        {"platform/fax_proxies", kPlatform},
        {"platform/fake", kPlatform},
        {"platform/windows_build", kPlatform},
        {"service_protocol", {}},
    };
    std::set<std::string> below = {"service_protocol"};
    for (const char* szFolder : kServiceFolders) {
      const std::string strFolder = std::string("faxsvc/") + szFolder;
      // Stored before the folder joins the set: time gets only service_protocol, records gets that
      // and faxsvc/time. Reordering kServiceFolders therefore changes the rules.
      layers[strFolder] = below;
      below.insert(strFolder);
    }
    return layers;
  }();
  return allowed;
}

// Gives an empty string for a path without a slash. That ends the loop in LayerOf and marks an
// include by bare name.
std::string DirectoryOf(const std::string& strPath) {
  size_t nSlash = strPath.rfind('/');
  return nSlash == std::string::npos ? std::string() : strPath.substr(0, nSlash);
}

// A subfolder belongs to the nearest folder of the layering above it
// (service_protocol/fax_members to service_protocol); an unknown folder stays as it is.
std::string LayerOf(const std::string& strFolder) {
  for (std::string str = strFolder; !str.empty(); str = DirectoryOf(str))
    if (AllowedIncludes().count(str) != 0) return str;
  return strFolder;
}

bool EndsWith(const std::string& str, const std::string& strEnd) {
  return str.size() >= strEnd.size() && str.compare(str.size() - strEnd.size(), strEnd.size(), strEnd) == 0;
}

// Calls take(nLine, include) for each `#include "..."` line of the text.
template <class Take>
void ForEachInclude(const std::string& strText, Take take) {
  std::istringstream lines(strText);
  std::string strLine;
  for (int nLine = 1; std::getline(lines, strLine); ++nLine) {
    size_t nStart = strLine.find_first_not_of(" \t");
    // The 10 characters are the directive, one space and the opening quote, so angle-bracket
    // includes are passed over. Nothing is preprocessed: a line under an inactive #if counts too.
    if (nStart == std::string::npos || strLine.compare(nStart, 10, "#include \"") != 0) continue;
    size_t nEnd = strLine.find('"', nStart + 10);
    if (nEnd == std::string::npos) continue;
    // For #include "a/b.h" without indent, nStart is 0 and nEnd is 15, so 5 characters from
    // position 10 are passed on: a/b.h.
    take(nLine, strLine.substr(nStart + 10, nEnd - nStart - 10));
  }
}

}  // namespace

std::vector<std::string> FindLayeringViolations(const std::string& strPath, const std::string& strText) {
  std::vector<std::string> violations;
  if (strPath.rfind("src/", 0) != 0) return violations;
  const std::string strFolder = LayerOf(DirectoryOf(strPath.substr(4)));
  const bool bTest = EndsWith(strPath, "_test.cc");
  auto itAllowed = AllowedIncludes().find(strFolder);

  ForEachInclude(strText, [&](int nLine, const std::string& strInclude) {
    const std::string strTarget = LayerOf(DirectoryOf(strInclude));

    std::string strWhy;
    // Must come first, because the last branch dereferences itAllowed. An unknown folder gets a
    // message for each of its quoted includes.
    if (itAllowed == AllowedIncludes().end()) {
      strWhy = "src/" + strFolder + " is no folder of the layering";
    } else if (strTarget.empty()) {
      // Helpers of the end-to-end tests, included by their bare names.
      if (!bTest) strWhy = "only tests include test helpers";
    } else if (strTarget == "platform/fake") {
      // Needs its own branch: no set lists platform/fake, so the general rule below would turn
      // tests away as well.
      if (!bTest && strFolder != strTarget) strWhy = "only tests include a fake";
    } else if (strTarget != strFolder && itAllowed->second.count(strTarget) == 0) {
      // Tests get no exemption here. An include from a folder the table doesn't know ends here
      // too, since no set contains it.
      strWhy = strFolder + " may not include " + strTarget;
    }
    if (!strWhy.empty())
      violations.push_back(strPath + ":" + std::to_string(nLine) + ": includes " + strInclude + ": " + strWhy);
  });
  return violations;
}

namespace {

// A file pair (x.h with x.cc) as the include lines see it: "faxsvc/objects/x".
std::string UnitOf(const std::string& strPath) {
  std::string strUnit = strPath;
  // Other extensions stay, so a .def or .inc file is a unit of its own.
  for (const char* szEnd : {".h", ".cc"})
    if (EndsWith(strUnit, szEnd)) strUnit.resize(strUnit.size() - std::char_traits<char>::length(szEnd));
  return strUnit;
}

// Depth first over the pairs, each cycle found once from the pair it closes on.
void VisitForCycles(const std::string& strUnit, const std::map<std::string, std::set<std::string>>& uses,
                    std::map<std::string, int>& state, std::vector<std::string>& path, std::vector<std::string>& cycles) {
  // 0 is not visited, 1 is on the current path, 2 is finished. Meeting a 1 closes a cycle; a 2 is
  // not walked again.
  state[strUnit] = 1;
  path.push_back(strUnit);
  auto it = uses.find(strUnit);
  if (it != uses.end()) {
    for (const std::string& strUsed : it->second) {
      if (state[strUsed] == 1) {
        std::string strCycle;
        // Starts at the pair met again, leaving out what led there: with path a, b, c and c using
        // b, the message reads b -> c -> b.
        for (auto itPath = std::find(path.begin(), path.end(), strUsed); itPath != path.end(); ++itPath)
          strCycle += *itPath + " -> ";
        cycles.push_back("include cycle between file pairs: " + strCycle + strUsed);
      } else if (state[strUsed] == 0) {
        VisitForCycles(strUsed, uses, state, path, cycles);
      }
    }
  }
  path.pop_back();
  state[strUnit] = 2;
}

}  // namespace

std::vector<std::string> FindServiceIncludeCycles(const std::map<std::string, std::string>& files) {
  std::map<std::string, std::set<std::string>> uses;
  for (const auto& [strPath, strText] : files) {
    if (strPath.rfind("src/faxsvc/", 0) != 0 || EndsWith(strPath, "_test.cc")) continue;
    const std::string strUnit = UnitOf(strPath.substr(4));
    uses[strUnit];
    ForEachInclude(strText, [&](int, const std::string& strInclude) {
      const std::string strUsed = UnitOf(strInclude);
      // A source including its own header would otherwise be a cycle of one. As pairs are merged,
      // x.h including y.h and y.cc including x.h do form a cycle.
      if (strUsed != strUnit && strUsed.rfind("faxsvc/", 0) == 0) uses[strUnit].insert(strUsed);
    });
  }
  std::map<std::string, int> state;
  std::vector<std::string> path, cycles;
  for (const auto& [strUnit, used] : uses)
    if (state[strUnit] == 0) VisitForCycles(strUnit, uses, state, path, cycles);
  return cycles;
}

std::vector<std::string> FindTreeLayeringViolations(const std::string& strRoot, size_t& nFiles) {
  const std::filesystem::path root = strRoot;
  std::vector<std::string> violations;
  std::map<std::string, std::string> files;
  // Throws a filesystem_error when root/src doesn't exist, leaving nFiles as the caller set it.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "src")) {
    const std::string strExtension = entry.path().extension().string();
    if (!entry.is_regular_file() ||
        (strExtension != ".h" && strExtension != ".cc" && strExtension != ".def" && strExtension != ".inc"))
      continue;
    std::ifstream file(entry.path());
    std::stringstream text;
    text << file.rdbuf();
    // Forward slashes and the leading src/ are what the prefix tests of both checks match on.
    const std::string strPath = std::filesystem::relative(entry.path(), root).generic_string();
    for (std::string& strViolation : FindLayeringViolations(strPath, text.str())) violations.push_back(strViolation);
    files[strPath] = text.str();
  }
  nFiles = files.size();
  for (std::string& strCycle : FindServiceIncludeCycles(files)) violations.push_back(strCycle);
  return violations;
}
