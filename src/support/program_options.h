// The parsed command line and the enumerations whose numbers appear in messages.
#pragma once

#include <string>
#include <vector>

#include "support/os_kind.h"

enum Operation {
  OperationSend = 1,
  OperationQuery = 2,
  OperationDelete = 3,
  OperationWait = 4,
  OperationConf = 5,
  OperationOutboxConf = 6,
  OperationStatus = 7,
  OperationRestoreConfiguration = 8,
  OperationTest = 9,
};

enum FolderKind {
  FolderOutbox = 1,
  FolderSent = 2,
  FolderInbox = 3,
  FolderIncoming = 4,
};

enum OutputKind {
  OutputNone = 0,
  OutputWaitRemoved = 1,
  OutputOutboxList = 2,
  OutputIncomingList = 3,
  OutputDeleteList = 4,
};

enum EventKind {
  EventIncomingJobAdded = 1,
  EventIncomingJobRemoved = 2,
  EventIncomingJobChanged = 3,
  EventOutgoingJobAdded = 4,
  EventOutgoingJobRemoved = 5,
  EventOutgoingJobChanged = 6,
  EventOutgoingJobRetrying = 7,
  EventOutgoingJobCompleted = 8,
  EventOutgoingJobRetriesExceeded = 9,
};

/// Job or message IDs in command-line order, duplicates kept.
typedef std::vector<std::wstring> JobIdList;
/// Event kinds in command-line order, duplicates kept.
typedef std::vector<EventKind> EventKindList;

struct ProgramOptions {
  std::vector<Operation> operations;
  int times = 1;
  int priority = 1;
  std::wstring file;
  std::wstring number;
  std::vector<FolderKind> folders;
  JobIdList ids;
  OutputKind output = OutputNone;
  EventKindList events;
  std::wstring device;
  int receiveMode = 0;
  bool sendEnabled = false;
  /// -1 when -retries was not given.
  int retries = -1;
  /// 0 none, 1 summary (-devices), 2 list (-devicesList).
  int devicesMode = 0;
  std::wstring tsid;
  std::vector<OsKind> osList;
};
