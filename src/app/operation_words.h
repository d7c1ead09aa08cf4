// The words -op takes, each with the operation it runs. The command line
// parses with this table, and the manual page and the bash completion take
// their operation words from it, so that none is missing there (the usage
// screen does not show every one: test is left out).
#pragma once

#include "support/program_options.h"

struct COperationWord {
  const wchar_t* szName;
  Operation value;
};

inline constexpr COperationWord kOperationWords[] = {
    {L"send", OperationSend},
    {L"query", OperationQuery},
    {L"delete", OperationDelete},
    {L"wait", OperationWait},
    {L"conf", OperationConf},
    {L"outboxConf", OperationOutboxConf},
    {L"status", OperationStatus},
    {L"restore_configuration", OperationRestoreConfiguration},
    {L"test", OperationTest},
};
