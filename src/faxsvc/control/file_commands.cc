/*
 * Runs the faxsvc subcommands on the client's side and turns their outcome into an exit status.
 * Each connects to the service, then either sends its words and prints the reply's text, or works
 * through descriptors. For the JSON status and for images, FetchFile sends an empty memory file
 * along with the words and keeps a duplicate to read afterwards. The log goes the other way: the
 * service hands out its own files, which are copied and, on request, followed through inotify.
 * Failures are told on standard error, so standard output carries results alone.
 */
#include "faxsvc/control/file_commands.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "service_protocol/fax_codes.h"
#include "faxsvc/images/fax_page_reader.h"
#include "faxsvc/control/file_bytes.h"
#include "faxsvc/images/page_compare.h"
#include "faxsvc/images/png_writer.h"
#include "faxsvc/images/tiff_image.h"

namespace faxsvc {

using namespace service_protocol;

namespace {

// Returning the status lets a caller print its message and leave in one statement.
int Fail(const std::string& strWhat, int nStatus = 1) {
  std::fputs(("faxsvc: " + strWhat + "\n").c_str(), stderr);
  return nStatus;
}

// Runs the command with a file in memory for the service to write into;
// the file holds what it wrote.
bool FetchFile(CServiceLink& client, const std::vector<std::string>& words, CUniqueFd& out, std::string& strError) {
  CUniqueFd file = CreateMemoryFile(("faxsvc " + words[0]).c_str(), strError);
  if (!file.IsValid()) return false;
  // The descriptor sent is moved into the arguments, so a duplicate is made first. Both refer to
  // one open file: bytes the service writes are visible here, but the offset is shared too, and
  // after a plain write it stands at the end. Readers must therefore start from the beginning
  // themselves, as ReadFileContent does.
  CUniqueFd mine(fcntl(file.Get(), F_DUPFD_CLOEXEC, 0));
  if (!mine.IsValid()) {
    strError = std::string("cannot make a file in memory: ") + std::strerror(errno);
    return false;
  }
  std::vector<CValue> args;
  args.push_back(CValue::StringArray(words));
  args.push_back(CValue::Fd(std::move(file)));
  CReply reply = client.Get(kControlHandle, "Command", std::move(args));
  if (reply.hr < 0) {
    strError = ReplyFailure(reply);
    return false;
  }
  out = std::move(mine);
  return true;
}

// Where an output goes: the file named with -o, else standard output.
bool WriteOutput(const std::string& strPath, const std::string& strData, std::string& strError) {
  if (strPath.empty()) {
    if (WriteAll(STDOUT_FILENO, strData, strError)) return true;
    strError = "cannot write to standard output: " + strError;
    return false;
  }
  // An existing file is emptied as soon as it opens, so callers come here only once the whole
  // output is ready in memory.
  CUniqueFd fd(open(strPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.IsValid() || !WriteAll(fd.Get(), strData, strError)) {
    strError = "cannot write " + strPath + ": " + (fd.IsValid() ? strError : std::strerror(errno));
    return false;
  }
  return true;
}

bool ParsePage(const std::string& strText, int& nPage) {
  char* pEnd = nullptr;
  errno = 0;
  // strtol stops at the first character that is no digit, so "12x" gives 12 with pEnd on the x and
  // is refused; errno, cleared above, tells an overflow. nPage changes only for a page in range.
  long n = std::strtol(strText.c_str(), &pEnd, 10);
  if (strText.empty() || *pEnd != '\0' || errno != 0 || n < 1 || n > kMaxFaxPages) return false;
  nPage = static_cast<int>(n);
  return true;
}

int StatusJsonCommand(CServiceLink& client, const std::vector<std::string>& words) {
  std::string strError, strJson;
  CUniqueFd file;
  if (!FetchFile(client, words, file, strError) || !ReadFileContent(file.Get(), strJson, strError) ||
      !WriteOutput("", strJson, strError))
    return Fail(strError);
  return 0;
}

int ImageCommand(CServiceLink& client, const std::vector<std::string>& words) {
  const char* szUsage = "image ID [--page N] [--png] [-o FILE] (faxsvc --help)";
  std::string strId, strOutput;
  // 0 means that no page was asked for: a PNG then shows page 1, and the check below can tell a
  // given --page from none.
  int nPage = 0;
  bool bPng = false;
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "--png") {
      bPng = true;
    } else if (word == "--page" || word == "-o") {
      if (i + 1 >= words.size()) return Fail("option " + word + " needs a value (" + szUsage + ")");
      // The next word is the value whatever it looks like: "-o --png" names a file "--png" and
      // does not ask for a PNG.
      const std::string& value = words[++i];
      if (word == "-o") strOutput = value;
      else if (!ParsePage(value, nPage))
        return Fail("bad --page \"" + value + "\" (a page from 1 to " + std::to_string(kMaxFaxPages) + ")");
    } else if (word.rfind("-", 0) == 0 || !strId.empty()) {
      return Fail("unknown image argument " + word + " (" + szUsage + ")");
    } else {
      strId = word;
    }
  }
  if (strId.empty()) return Fail(std::string("the job or message ID is missing: ") + szUsage);
  if (nPage != 0 && !bPng) return Fail("--page goes with --png: the TIFF image is always the whole fax");
  if (strOutput.empty() && isatty(STDOUT_FILENO))
    return Fail("an image is no text for a terminal: name a file with -o FILE, or redirect standard output");
  std::string strError, strData;
  CUniqueFd file;
  // Only the ID goes to the service; the choice of page, the conversion to PNG and the output path
  // are handled here.
  if (!FetchFile(client, {"image", strId}, file, strError)) return Fail(strError);
  if (bPng) {
    CFaxPageReader reader;
    CPageBitmap page;
    if (!reader.Open(file.Get())) return Fail("the image of " + strId + " is " + reader.Error());
    if (!reader.ReadPage(nPage == 0 ? 1 : nPage, page)) return Fail("fax " + strId + ": " + reader.Error());
    if (!EncodePng(page, strData, strError)) return Fail(strError);
  } else if (!ReadFileContent(file.Get(), strData, strError)) {
    return Fail("cannot read the image: " + strError);
  }
  if (!WriteOutput(strOutput, strData, strError)) return Fail(strError);
  return 0;
}

int CompareCommand(CServiceLink& client, const std::vector<std::string>& words) {
  if (words.size() != 3) return Fail("compare ID FILE (faxsvc --help)", 2);
  const std::string& strId = words[1];
  const std::string& strPath = words[2];
  CUniqueFd theirs(open(strPath.c_str(), O_RDONLY | O_CLOEXEC));
  if (!theirs.IsValid()) return Fail("cannot open " + strPath + ": " + std::strerror(errno), 2);
  std::string strError;
  CUniqueFd ours;
  if (!FetchFile(client, {"image", strId}, ours, strError)) return Fail(strError, 2);
  const std::string strFax = "the fax";
  CFaxPageReader fax, file;
  if (!fax.Open(ours.Get())) return Fail("the image of " + strId + " is " + fax.Error(), 2);
  if (!file.Open(theirs.Get())) return Fail(strPath + " is " + file.Error(), 2);
  CPageComparison comparison;
  if (!ComparePages(fax, strFax, file, strPath, comparison, strError)) return Fail(strError, 2);
  std::string strLine = "fax " + strId + " and " + strPath;
  if (comparison.Equal()) {
    int nPages = comparison.nEqualPages;
    strLine += " are equal: " + std::to_string(nPages) + (nPages == 1 ? " page" : " pages") + ", pixel for pixel\n";
  } else {
    strLine += " differ: " + comparison.strDifference + "\n";
  }
  std::fputs(strLine.c_str(), stdout);
  return comparison.Equal() ? 0 : 1;
}

// Copies what the file holds from its offset on to standard output.
bool CopyNew(int fd, std::string& strError) {
  // The descriptor's offset is the only record of progress: reading stops at the present end, and
  // the next call picks up there whatever was appended since.
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      strError = std::string("cannot read the log: ") + std::strerror(errno);
      return false;
    }
    if (n == 0) return true;
    if (!WriteAll(STDOUT_FILENO, std::string(buffer, static_cast<size_t>(n)), strError)) return false;
  }
}

// The service's log files: the older copy (perhaps none) and the current one.
bool FetchLog(CServiceLink& client, CUniqueFd& older, CUniqueFd& current, std::string& strError) {
  CReply reply = client.Get(kControlHandle, "Log");
  if (reply.hr < 0) {
    strError = ReplyFailure(reply);
    return false;
  }
  // The first value may be something other than a descriptor when there is no older log; the
  // second must be one.
  if (reply.values.size() != 2 || reply.values[1].Type() != EValueType::kFd) {
    strError = "the fax service answered Log with something else than its log files";
    return false;
  }
  // The duplicates outlive the reply, which goes out of scope here. A value that is no descriptor
  // becomes an invalid CUniqueFd, which LogCommand skips.
  auto Take = [](const CValue& value) {
    return value.Type() == EValueType::kFd ? CUniqueFd(fcntl(value.AsFd(), F_DUPFD_CLOEXEC, 0)) : CUniqueFd();
  };
  older = Take(reply.values[0]);
  current = Take(reply.values[1]);
  return current.IsValid();
}

// Watches the file through its descriptor, so that a rename (the log's
// rotation) is seen on the file that was followed.
int WatchFile(int nInotify, int fd) {
  // For descriptor 7 this is /proc/self/fd/7, a link the kernel resolves to the open file itself,
  // whatever its name is by now.
  std::string strPath = "/proc/self/fd/" + std::to_string(fd);
  return inotify_add_watch(nInotify, strPath.c_str(), IN_MODIFY | IN_MOVE_SELF | IN_DELETE_SELF);
}

int LogCommand(CServiceLink& client, const std::vector<std::string>& words) {
  bool bFollow = false;
  for (size_t i = 1; i < words.size(); ++i) {
    if (words[i] != "--follow") return Fail("unknown log argument " + words[i] + " (log [--follow])");
    bFollow = true;
  }
  std::string strError;
  CUniqueFd older, current;
  if (!FetchLog(client, older, current, strError)) return Fail(strError);
  CUniqueFd inotify;
  int nWatch = -1;
  // The watch first: what is written while the files are copied is seen then.
  if (bFollow) {
    // Non-blocking, so that the read loop below ends once the queue is empty instead of waiting
    // there, where a closed connection would go unnoticed.
    inotify.Reset(inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    if (!inotify.IsValid() || (nWatch = WatchFile(inotify.Get(), current.Get())) < 0)
      return Fail(std::string("cannot follow the log: ") + std::strerror(errno));
  }
  if ((older.IsValid() && !CopyNew(older.Get(), strError)) || !CopyNew(current.Get(), strError)) return Fail(strError);
  // Followed until the service stops, which closes the connection.
  while (bFollow && client.IsConnected()) {
    pollfd entries[2] = {{inotify.Get(), POLLIN, 0}, {client.EventFd(), POLLIN, 0}};
    if (poll(entries, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return Fail(std::string("cannot follow the log: ") + std::strerror(errno));
    }
    if (entries[1].revents != 0) {
      // The events themselves are of no use here, but left unread they would keep the descriptor
      // ready, and poll would return at once, over and over.
      CEvent event;
      while (client.PollEvent(event)) {
      }
    }
    bool bRotated = false;
    // Records vary in length: each is a fixed header followed by len bytes of name, so the walk
    // steps by both. The buffer is aligned because the records are read in place.
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(inotify.Get(), buffer, sizeof buffer)) > 0;) {
      for (char* p = buffer; p < buffer + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
        if (reinterpret_cast<inotify_event*>(p)->mask & (IN_MOVE_SELF | IN_DELETE_SELF)) bRotated = true;
    }
    // After a rename the descriptor still belongs to the old file, so its last lines are copied
    // before current is replaced.
    if (!CopyNew(current.Get(), strError)) return Fail(strError);
    if (!bRotated || !client.IsConnected()) continue;
    // The service began a new file: the rest of the old one is out, the new one follows from its start.
    inotify_rm_watch(inotify.Get(), nWatch);
    // A failure here ends the command with status 0, as the loop itself does when the service
    // stops.
    if (!FetchLog(client, older, current, strError)) break;
    // Watched before it is copied, for the same reason as at the start. Removing the old watch
    // queues an IN_IGNORED event, which causes one more round and nothing else.
    if ((nWatch = WatchFile(inotify.Get(), current.Get())) < 0)
      return Fail(std::string("cannot follow the log: ") + std::strerror(errno));
    if (!CopyNew(current.Get(), strError)) return Fail(strError);
  }
  return 0;
}

}  // namespace

bool ConnectControl(CServiceLink& client, const std::string& strSocket, const std::string& strCommand,
                    std::string& strError) {
  CServiceLinkOptions options;
  options.bStartOnDemand = false;
  options.strClientName = "faxsvc " + strCommand;
  if (client.Connect(strSocket, options) == kHrOk) return true;
  strError = client.Error();
  return false;
}

std::string ReplyFailure(const CReply& reply) {
  // The cast prints a negative hr as its 32 bits: -2147024809 becomes 0x80070057.
  char szHr[16];
  std::snprintf(szHr, sizeof szHr, "0x%08X", static_cast<unsigned>(reply.hr));
  return reply.strDescription + " (" + szHr + ")";
}

namespace {

// As with every command, the service comes first: without it nothing else matters.
template <class TRun>
int Connected(const std::string& strSocket, const std::vector<std::string>& words, int nFailStatus, TRun run) {
  // The words must hold at least the command's name. The link lives until run returns, and
  // nFailStatus is what a failed connection yields: 2 for `compare`, so that 1 keeps meaning a
  // difference.
  CServiceLink client;
  std::string strError;
  if (!ConnectControl(client, strSocket, words[0], strError)) return Fail(strError, nFailStatus);
  return run(client);
}

}  // namespace

int RunStatusCommand(const std::string& strSocket, const std::vector<std::string>& words) {
  if (words.size() == 1) return SendControlWords(strSocket, words, false);
  return Connected(strSocket, words, 1, [&](CServiceLink& client) {
    if (words.size() != 2 || words[1] != "--json") return Fail("status [--json] (faxsvc --help)");
    return StatusJsonCommand(client, words);
  });
}

int RunImageCommand(const std::string& strSocket, const std::vector<std::string>& words) {
  return Connected(strSocket, words, 1, [&](CServiceLink& client) { return ImageCommand(client, words); });
}

int RunCompareCommand(const std::string& strSocket, const std::vector<std::string>& words) {
  return Connected(strSocket, words, 2, [&](CServiceLink& client) { return CompareCommand(client, words); });
}

int RunLogCommand(const std::string& strSocket, const std::vector<std::string>& words) {
  return Connected(strSocket, words, 1, [&](CServiceLink& client) { return LogCommand(client, words); });
}

int RunModemCommand(const std::string& strSocket, const std::vector<std::string>& words) {
  std::vector<std::string> sent = words;
  // The service has a working directory of its own, so a relative path is joined to this client's:
  // in /tmp, "--link m0" is sent as "--link /tmp/m0". Absolute and empty values stay as they are,
  // and so does a last --link with no value after it.
  for (size_t i = 0; i + 1 < sent.size(); ++i) {
    if (sent[i] != "--link" || sent[i + 1].empty() || sent[i + 1][0] == '/') continue;
    char szDirectory[4096];
    if (getcwd(szDirectory, sizeof szDirectory) != nullptr) sent[i + 1] = std::string(szDirectory) + "/" + sent[i + 1];
  }
  return SendControlWords(strSocket, sent, false);
}

int SendControlWords(const std::string& strSocket, const std::vector<std::string>& words, bool bFileOption) {
  CValue file;
  std::vector<std::string> sent;
  for (size_t i = 0; i < words.size(); ++i) {
    // The service never opens a path a client names: the image goes as a descriptor.
    if (bFileOption && words[i] == "--file" && i + 1 < words.size()) {
      // The option and its path are both left out of the words sent: "A --file b.tif C" goes as "A
      // C" with the open file as a second argument. This runs before connecting, so a file that
      // cannot be opened is reported without the service.
      CUniqueFd fd(open(words[i + 1].c_str(), O_RDONLY | O_CLOEXEC));
      if (!fd.IsValid()) return Fail("cannot open " + words[i + 1] + ": " + std::strerror(errno));
      file = CValue::Fd(std::move(fd));
      ++i;
      continue;
    }
    sent.push_back(words[i]);
  }
  CServiceLink client;
  std::string strError;
  if (!ConnectControl(client, strSocket, words[0], strError)) return Fail(strError);
  std::vector<CValue> args;
  args.push_back(CValue::StringArray(sent));
  if (!file.IsEmpty()) args.push_back(file);
  CReply reply = client.Get(kControlHandle, "Command", std::move(args));
  if (reply.hr < 0) return Fail(ReplyFailure(reply));
  // A reply of neither text type prints nothing and still counts as success.
  if (!reply.values.empty() && reply.values[0].Type() == EValueType::kString)
    std::fputs(reply.values[0].AsString().c_str(), stdout);
  // A long text comes in parts.
  if (!reply.values.empty() && reply.values[0].Type() == EValueType::kStringArray)
    for (const std::string& strPart : reply.values[0].AsStringArray()) std::fputs(strPart.c_str(), stdout);
  return 0;
}

}  // namespace faxsvc
