// The fax test server's folders and devices, held in memory for the life of
// the process: the objects that answer them, and the model they read.
//
// The folders start with one job or message each: the Outbox job
// kOutboxJobId (transmitting), the Sent Items message kSentMessageId (to
// 102, from Virtual Fax Modem 1), the
// Incoming job kIncomingJobId (receiving page 1) and the Inbox message
// kInboxMessageId. A lookup of kDeniedId fails with FAX_E_FILE_ACCESS_DENIED
// and a description, any other unknown ID with FAX_E_MESSAGE_NOT_FOUND. Pages
// come as a VT_I2 and sizes as a VT_BSTR, for the caller to convert. Cancel
// and Delete take an item out of its folder; CopyTiff writes kReceivedImage.
// ZENTAR_FAX_TEST_JOBS chooses other answers: with own-status the Outbox and
// Incoming jobs have extended status codes of the service's own and their
// texts; with call-completed the Outbox job's call is over (still in
// progress, with its transmission's end; call-completed-no-end: reading the
// end fails with E_INVALIDARG). The devices are "Virtual Fax
// Modem 1" and "Virtual Fax Modem 2" (TSIDs 101 and 102, answering
// automatically, sending), the Outbox retries 3.
#pragma once

#include <string>
#include <vector>

#include "test_object.h"

inline const wchar_t kOutboxJobId[] = L"201ca8d1446cef0";
inline const wchar_t kSentMessageId[] = L"201ca8d14b6d8bc";
inline const wchar_t kDeniedId[] = L"201ca8d1446ceff";
inline const wchar_t kIncomingJobId[] = L"401ca8d1446cef3";
inline const wchar_t kInboxMessageId[] = L"401ca8d14b6d8bd";
/// The bytes CopyTiff writes: the test server's received image.
inline const char kReceivedImage[] = "II*\0zentar fax test server: the received image";

using Folder = std::vector<IDispatch*>;  // one reference each

struct CFolderModel {
  CFolderModel();
  Folder outbox;
  Folder sent;
  Folder incoming;
  Folder inbox;
  Folder devices;
  LONG lRetries = 3;
  unsigned long ulNextId = 0x201ca8d1u;
  unsigned long ulNextLow = 0x446cef1u;
};

CFolderModel& Folders();

/// A job or message of a folder.
CTestObject* NewFolderItem(const std::wstring& strClass, Folder* pFolder, const wchar_t* pszId, LONG lStatus,
                           LONG lExtended);
IDispatch* FindById(const Folder& folder, const std::wstring& strId);
/// Takes an item out of its folder, with the folder's reference.
void RemoveFromFolder(Folder& folder, IDispatch* pItem);

/// The server's Folders object.
CTestObject* NewFoldersObject();
/// A collection of the devices as they are now (GetDevices).
CTestObject* NewDevicesObject();
