/*
 * Keeps the jobs, messages and devices of a pretend fax service in one process-wide model and
 * serves them as COM automation objects. The Folders object makes a folder object for a member
 * that is read, and that object goes to the model again for its lookups and lists. A list copies
 * the folder's pointers when it is made, so a later deletion does not shift its positions. Items
 * point back to the folder they lie in, and Cancel or Delete takes them out of it. Folders()
 * builds the model on first use, which is also when the choice of answers is read from the
 * environment.
 */
#include "test_folders.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

/// A job or message: Cancel and Delete take it out of its folder, CopyTiff
/// writes the received image.
class CFolderItem final : public CTestObject {
 public:
  // The folder is borrowed, not owned, and must outlive the item. The folders of Folders() do,
  // because that model is not destroyed.
  CFolderItem(const std::wstring& strClass, Folder* pFolder) : CTestObject(strClass), m_pFolder(pFolder) {}

 protected:
  HRESULT Call(const std::wstring& strName, const std::vector<VARIANT>& args, VARIANT*, EXCEPINFO* pExcepInfo) override {
    if (strName == L"Cancel" || strName == L"Delete") {
      // A client can keep an item after its deletion, so a second Cancel or Delete ends here with
      // the not-found error.
      if (FindById(*m_pFolder, Text(L"Id")) == nullptr) return Raise(pExcepInfo, FAX_E_MESSAGE_NOT_FOUND, L"Gone. ");
      // This gives up the folder's reference. The object survives the call through the reference
      // its caller holds.
      RemoveFromFolder(*m_pFolder, this);
    } else if (strName == L"CopyTiff") {
      if (args.size() != 1 || args[0].vt != VT_BSTR || args[0].bstrVal == nullptr)
        return Raise(pExcepInfo, E_INVALIDARG, L"CopyTiff needs a file name. ");
      FILE* pFile = _wfopen(args[0].bstrVal, L"wb");
      if (pFile == nullptr) return Raise(pExcepInfo, E_ACCESSDENIED, L"The file cannot be written. ");
      // The image has a zero byte after "II*", so strlen would stop at 3. The array size less one
      // covers the whole literal without its terminator.
      std::fwrite(kReceivedImage, 1, sizeof kReceivedImage - 1, pFile);
      std::fclose(pFile);
    }
    return S_OK;
  }

 private:
  Folder* m_pFolder;
};

// Finds one item by its ID for GetJob and GetMessage. pResult needs no null test, because Invoke
// passes a variant of its own when the caller wants no result.
HRESULT LookUp(const Folder& folder, const std::vector<VARIANT>& args, VARIANT* pResult, EXCEPINFO* pExcepInfo) {
  if (args.size() != 1 || args[0].vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
  // A null BSTR stands for an empty string in Automation, and building a wstring from a null
  // pointer would be undefined.
  const std::wstring strId = args[0].bstrVal != nullptr ? args[0].bstrVal : L"";
  // Tested before the search, so the refusal does not depend on what the folder holds.
  if (strId == kDeniedId) return Raise(pExcepInfo, FAX_E_FILE_ACCESS_DENIED, L"The test server refuses this ID. ");
  IDispatch* p = FindById(folder, strId);
  if (p == nullptr)
    return Raise(pExcepInfo, FAX_E_MESSAGE_NOT_FOUND, L"The fax server cannot find the job or message by its ID. ");
  // FindById lends its pointer. The caller releases the result, so it needs a reference besides
  // the folder's.
  p->AddRef();
  pResult->vt = VT_DISPATCH;
  pResult->pdispVal = p;
  return S_OK;
}

/// A collection (Count, Item by 1-based index), or a message iterator, over
/// the items as they were when it was made.
class CListObject final : public CTestObject {
 public:
  CListObject(const std::wstring& strClass, const Folder& items) : CTestObject(strClass) {
    for (IDispatch* p : items) {
      p->AddRef();
      m_items.push_back(p);
    }
    Set(L"Count", _variant_t(static_cast<LONG>(m_items.size())));
    // Sets AtEOF and the first Message. An empty list is at its end from the start and has no
    // Message set.
    Moved();
  }
  ~CListObject() override {
    for (IDispatch* p : m_items) p->Release();
  }

 protected:
  HRESULT Call(const std::wstring& strName, const std::vector<VARIANT>& args, VARIANT* pResult,
               EXCEPINFO* pExcepInfo) override {
    if (strName == L"Item") {
      _variant_t index;
      // The conversion accepts other numeric types, such as a VT_UI4 index, and turns them into
      // the VT_I4 read below.
      if (args.size() != 1 || FAILED(VariantChangeType(&index, const_cast<VARIANT*>(&args[0]), 0, VT_I4)))
        return DISP_E_TYPEMISMATCH;
      // Zero has to be refused by itself: it would pass the size test and then read position -1.
      // Index 2 reads m_items[1].
      if (index.lVal < 1 || static_cast<size_t>(index.lVal) > m_items.size())
        return Raise(pExcepInfo, E_INVALIDARG, L"No item of that index. ");
      m_items[index.lVal - 1]->AddRef();
      pResult->vt = VT_DISPATCH;
      pResult->pdispVal = m_items[index.lVal - 1];
    } else if (strName == L"MoveNext") {
      // Stepping is allowed up to one past the last item. With one item the first MoveNext sets
      // AtEOF and the second fails.
      if (m_nNext >= m_items.size()) return HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS);
      ++m_nNext;
      Moved();
    }
    return S_OK;
  }

 private:
  // Brings the properties that a client reads in line with m_nNext. At the end Message is left as
  // it was, so AtEOF has to be read first.
  void Moved() {
    const bool bAtEof = m_nNext >= m_items.size();
    Set(L"AtEOF", _variant_t(bAtEof));
    if (!bAtEof) Set(L"Message", _variant_t(m_items[m_nNext]));
  }

  Folder m_items;
  // Zero-based position of the current message; equal to the item count at the end.
  size_t m_nNext = 0;
};

// Ties a folder class to its part of the model by a member pointer, so one CFolderObject serves
// the four folders.
struct FolderClass {
  const wchar_t* pszClass;
  Folder CFolderModel::*pFolder;
  const wchar_t* pszList;  // the class of GetJobs' or GetMessages' result
};
const FolderClass kFolderClasses[] = {
    {L"OutgoingQueue", &CFolderModel::outbox, L"OutgoingJobs"},
    {L"OutgoingArchive", &CFolderModel::sent, L"OutgoingMessageIterator"},
    {L"IncomingQueue", &CFolderModel::incoming, L"IncomingJobs"},
    {L"IncomingArchive", &CFolderModel::inbox, L"IncomingMessageIterator"},
};

// Holds no items itself. Its Retries property is a working copy, apart from the model's lRetries
// until Save.
class CFolderObject final : public CTestObject {
 public:
  explicit CFolderObject(const std::wstring& strClass) : CTestObject(strClass) {
    for (const FolderClass& row : kFolderClasses)
      if (strClass == row.pszClass) m_pRow = &row;
    // Without this the property would start at the 0 that the base constructor gives to numbers.
    if (strClass == L"OutgoingQueue") Set(L"Retries", _variant_t(Folders().lRetries));
  }

 protected:
  HRESULT Call(const std::wstring& strName, const std::vector<VARIANT>& args, VARIANT* pResult,
               EXCEPINFO* pExcepInfo) override {
    // The class had no row in kFolderClasses, so there is no folder to read.
    if (m_pRow == nullptr) return E_UNEXPECTED;
    const Folder& folder = Folders().*(m_pRow->pFolder);
    if (strName == L"GetJob" || strName == L"GetMessage") return LookUp(folder, args, pResult, pExcepInfo);
    if (strName == L"GetJobs" || strName == L"GetMessages") {
      pResult->vt = VT_DISPATCH;
      // The new list starts with one reference, which passes to the result. Arguments such as the
      // 100 in GetMessages(100) do not limit the list.
      pResult->pdispVal = new CListObject(m_pRow->pszList, folder);
    } else if (strName == L"Save") {
      // A property write stores the type the caller sent, so the value is converted first. If that
      // fails, lRetries stays as it was.
      _variant_t value = Get(L"Retries"), retries;
      if (FAILED(VariantChangeType(&retries, &value, 0, VT_I4))) return DISP_E_TYPEMISMATCH;
      Folders().lRetries = retries.lVal;
    } else if (strName == L"Refresh" && ClassName() == L"OutgoingQueue") {
      // Drops a value written but not saved.
      Set(L"Retries", _variant_t(Folders().lRetries));
    }
    return S_OK;
  }

 private:
  const FolderClass* m_pRow = nullptr;
};

class CFoldersObject final : public CTestObject {
 public:
  CFoldersObject() : CTestObject(L"Folders") {}

 protected:
  // Invoke calls this on the first read of a get member and keeps the object, so later reads
  // return the same folder object.
  CTestObject* MakeChild(const wchar_t*, const std::wstring& strClass) override { return new CFolderObject(strClass); }
};

// GetDevices hands out these same objects, so a property written to a device shows in the next
// list even before its Save.
CTestObject* NewDevice(const wchar_t* pszName, LONG lId, const wchar_t* pszTSID) {
  CTestObject* pDevice = new CTestObject(L"Device");
  pDevice->Set(L"DeviceName", _variant_t(pszName));
  pDevice->Set(L"Id", _variant_t(lId));
  pDevice->Set(L"TSID", _variant_t(pszTSID));
  pDevice->Set(L"ReceiveMode", _variant_t(static_cast<LONG>(fdrmAUTO_ANSWER)));
  pDevice->Set(L"SendEnabled", _variant_t(true));
  return pDevice;
}

}  // namespace

// Only makes the item. The caller must put it into the folder, which then owns the reference
// returned here.
CTestObject* NewFolderItem(const std::wstring& strClass, Folder* pFolder, const wchar_t* pszId, LONG lStatus,
                           LONG lExtended) {
  CTestObject* pItem = new CFolderItem(strClass, pFolder);
  pItem->Set(L"Id", _variant_t(pszId));
  pItem->Set(L"SubmissionId", _variant_t(pszId));
  pItem->Set(L"Status", _variant_t(lStatus));
  pItem->Set(L"ExtendedStatusCode", _variant_t(lExtended));
  pItem->Set(L"DocumentName", _variant_t(L"Zentar test fax"));
  // Not the types of the interfaces: a caller converts as the platform does.
  pItem->Set(L"Pages", _variant_t(static_cast<short>(3)));
  pItem->Set(L"Size", _variant_t(L"9314"));
  pItem->Set(L"Priority", _variant_t(1L));
  // The Id of Virtual Fax Modem 1; the Incoming job overwrites it with 65538, the second modem.
  pItem->Set(L"DeviceId", _variant_t(65537L));
  pItem->Set(L"CSID", _variant_t(L"102"));
  pItem->Set(L"TSID", _variant_t(L"101"));
  return pItem;
}

CFolderModel::CFolderModel() {
  // The item keeps the address of this member, so the model must not be moved or copied once it is
  // filled.
  CTestObject* pJob = NewFolderItem(L"OutgoingJob", &outbox, kOutboxJobId, fjsINPROGRESS, fjesTRANSMITTING);
  pJob->Set(L"CurrentPage", _variant_t(2L));
  pJob->Set(L"AvailableOperations", _variant_t(static_cast<LONG>(fjoRESTART)));
  outbox.push_back(pJob);
  CTestObject* pSent = NewFolderItem(L"OutgoingMessage", &sent, kSentMessageId, 0, 0);
  pSent->Set(L"DeviceName", _variant_t(L"Virtual Fax Modem 1"));
  CTestObject* pRecipient = new CTestObject(L"Recipient");
  pRecipient->Set(L"FaxNumber", _variant_t(L"102"));
  // With false the variant takes over the constructor's reference. True would add one that nobody
  // releases.
  pSent->Set(L"Recipient", _variant_t(static_cast<IDispatch*>(pRecipient), false));
  sent.push_back(pSent);

  CTestObject* pIncoming = NewFolderItem(L"IncomingJob", &incoming, kIncomingJobId, fjsINPROGRESS, fjesRECEIVING);
  pIncoming->Set(L"Size", _variant_t(L"0"));
  pIncoming->Set(L"CurrentPage", _variant_t(1L));
  pIncoming->Set(L"DeviceId", _variant_t(65538L));
  pIncoming->Set(L"AvailableOperations", _variant_t(static_cast<LONG>(fjoDELETE)));
  pIncoming->Set(L"TSID", _variant_t(L"555"));
  pIncoming->Set(L"RoutingInformation", _variant_t(L"Inbox of Virtual Fax Modem 2"));
  pIncoming->Set(L"JobType", _variant_t(static_cast<LONG>(fjtRECEIVE)));
  incoming.push_back(pIncoming);

  CTestObject* pMessage = NewFolderItem(L"IncomingMessage", &inbox, kInboxMessageId, 0, 0);
  pMessage->Set(L"DeviceName", _variant_t(L"Virtual Fax Modem 2"));
  pMessage->Set(L"TSID", _variant_t(L"555"));
  pMessage->Set(L"CallerId", _variant_t(L"0301234567"));
  pMessage->Set(L"RoutingInformation", _variant_t(L"Inbox of Virtual Fax Modem 2"));
  inbox.push_back(pMessage);

  devices = {NewDevice(L"Virtual Fax Modem 1", 65537, L"101"), NewDevice(L"Virtual Fax Modem 2", 65538, L"102")};

  // Read while the model is built, so a later change of the variable has no effect in this
  // process.
  const char* pszJobs = std::getenv("ZENTAR_FAX_TEST_JOBS");
  const std::string strJobs = pszJobs != nullptr ? pszJobs : "";
  if (strJobs == "own-status") {
    // Codes of the service's own, told by their texts alone.
    pJob->Set(L"ExtendedStatusCode", _variant_t(static_cast<LONG>(fjesPROPRIETARY + 2)));
    pJob->Set(L"ExtendedStatus", _variant_t(L"The test line redials 102."));
    pIncoming->Set(L"ExtendedStatusCode", _variant_t(static_cast<LONG>(fjesPROPRIETARY + 1)));
    pIncoming->Set(L"ExtendedStatus", _variant_t(L"The test line checks page 1."));
  } else if (strJobs == "call-completed" || strJobs == "call-completed-no-end") {
    // The call is over, the job not yet moved to Sent Items.
    pJob->Set(L"ExtendedStatusCode", _variant_t(static_cast<LONG>(fjesCALL_COMPLETED)));
    pJob->Set(L"CurrentPage", _variant_t(3L));
    // The fraction of a DATE is the time of day: .75 of 24 hours is 18:00, and the end's .125 is
    // 03:00. The call thus lasts nine hours and passes midnight.
    pJob->Set(L"TransmissionStart", _variant_t(46378.75, VT_DATE));  // 12/22/2026 18:00
    // A service without the end time refuses to give one.
    pJob->Set(L"TransmissionEnd", strJobs == "call-completed" ? _variant_t(46379.125, VT_DATE)  // 12/23/2026 03:00
                                                              : _variant_t(E_INVALIDARG, VT_ERROR));
  }
}

CFolderModel& Folders() {
  // The heap object is left alive at exit, so objects still held then keep valid folder pointers.
  // The model's constructor must not call Folders(), as this static would still be in
  // initialisation.
  static CFolderModel* pModel = new CFolderModel;
  return *pModel;
}

// Returns the first item whose Id matches exactly, case included, without adding a reference. The
// cast requires that a folder holds CTestObject instances and no other IDispatch.
IDispatch* FindById(const Folder& folder, const std::wstring& strId) {
  for (IDispatch* p : folder)
    if (static_cast<CTestObject*>(p)->Text(L"Id") == strId) return p;
  return nullptr;
}

// Compares pointers, not IDs, and does nothing if the item is not there.
void RemoveFromFolder(Folder& folder, IDispatch* pItem) {
  for (auto it = folder.begin(); it != folder.end(); ++it) {
    if (*it != pItem) continue;
    folder.erase(it);
    // Released after the erase, since this may delete the item and the folder must not hold a dead
    // pointer. The loop has to end here, as the erase made its iterator invalid.
    pItem->Release();
    return;
  }
}

CTestObject* NewFoldersObject() { return new CFoldersObject; }

CTestObject* NewDevicesObject() { return new CListObject(L"Devices", Folders().devices); }
