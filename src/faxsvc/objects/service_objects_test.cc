// The service objects against the lists of the fax interfaces: every object
// answers exactly the members of its interface's list, in the access forms
// the list gives.
#include "faxsvc/objects/service_objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "faxsvc/objects/item_objects.h"
#include "faxsvc/objects/server_session.h"
#include "service_session_fixture.h"

namespace faxsvc {
namespace {

// Both strings are made from the list's own tokens; szClass is compared with what ClassName()
// returns.
struct CListedInterface {
  const char* szInterface;
  const char* szClass;
};

// The same list is expanded twice with different macros: here for one row per interface, below for
// one row per member.
constexpr CListedInterface kListedInterfaces[] = {
#define FAX_INTERFACE(Interface, Class, Iid) {#Interface, #Class},
#include "service_protocol/fax_members/fax_interfaces.def"
};

struct CListedMember {
  const char* szInterface;
  const char* szName;
  bool bWritten;
};

// The access word of a list row is pasted onto LISTED_WRITTEN_, so "rw" gives true. An access word
// without a macro here does not compile, rather than passing as read-only.
#define LISTED_WRITTEN_ro false
#define LISTED_WRITTEN_rw true
#define LISTED_WRITTEN_call false

// Rows for objects and methods are entered as not written, so the test expects a put on them to be
// refused.
constexpr CListedMember kListedMembers[] = {
#define FAX_PROPERTY(Interface, Name, Type, Access) {#Interface, #Name, LISTED_WRITTEN_##Access},
#define FAX_OBJECT(Interface, Name, Result, Form, ...) {#Interface, #Name, false},
#define FAX_METHOD(Interface, Name, ...) {#Interface, #Name, false},
#define FAX_SERVICE_ONLY(Interface, Name, Access) {#Interface, #Name, LISTED_WRITTEN_##Access},
#include "service_protocol/fax_members/fax_interfaces.def"
};

// Drops every frame, since the test reads its replies straight from the CReply that Run fills.
class CNoOutput : public ISessionOutput {
 public:
  void SendFrame(COutFrame) override {}
};

// One object of a class, and whether it is one whose properties may be
// written (a job's sender and recipient are read-only copies).
struct CObjectCase {
  std::shared_ptr<CServiceObject> pObject;
  bool bWritable;
};

class ServiceObjectsTest : public CServiceSessionTest<CNoOutput> {
 protected:
  void SetUp() override {
    CServiceSessionTest::SetUp();
    // A failed ASSERT in the base SetUp only leaves that function, so without this check the walk
    // would go on with a session that may not exist.
    if (HasFatalFailure()) return;
    ReachEveryObject();
  }
  void TearDown() override {
    // The objects are released before the base takes down what they were obtained from.
    m_objects.clear();
    CServiceSessionTest::TearDown();
  }

  // Runs a member as a client would and gives the object it returned, if any.
  std::shared_ptr<CServiceObject> Run(const std::shared_ptr<CServiceObject>& pObject, const std::string& strMember,
                                      std::vector<CValue> args = {}) {
    CReply reply;
    // The call keeps references to strMember, args and reply, so all three must outlive it.
    // Methods run as kGet too.
    CCall call(*m_pSession, kGet, strMember, args, reply);
    pObject->Invoke(call);
    EXPECT_EQ(kHrOk, reply.hr) << pObject->ClassName() << "." << strMember << ": " << reply.strDescription;
    // Only the first value is looked at. A member that returns no object gives null, which Add
    // then reports as a failure.
    if (reply.values.empty() || reply.values[0].Type() != EValueType::kHandle) return nullptr;
    return m_pSession->Object(reply.values[0].AsHandle());
  }
  void Add(std::shared_ptr<CServiceObject> pObject, bool bWritable = true) {
    // A null object ends only this Add; the walk goes on and the missing class shows up in the
    // test.
    ASSERT_NE(nullptr, pObject);
    // A class can gather several cases, so one reached both as a writable object and as a
    // read-only copy is checked in both forms.
    m_objects[pObject->ClassName()].push_back({pObject, bWritable});
  }
  // A job or message, with the read-only copies of its sender and recipient.
  void AddItem(EItemKind eKind, bool bHasParties) {
    // Made from a default CFaxJob, so no job has to be in a queue or archive for its members to be
    // checked.
    std::shared_ptr<CServiceObject> pItem = MakeItemObject(eKind, CFaxJob());
    Add(pItem, false);
    if (!bHasParties) return;
    Add(Run(pItem, "Sender"), false);
    Add(Run(pItem, "Recipient"), false);
  }
  void ReachEveryObject() {
    std::shared_ptr<CServiceObject> pServer = m_pSession->Object(kServerHandle);
    Add(pServer);
    Run(pServer, "Connect");
    std::shared_ptr<CServiceObject> pFolders = Run(pServer, "Folders");
    Add(pFolders);
    for (const char* szQueue : {"OutgoingQueue", "IncomingQueue"}) {
      std::shared_ptr<CServiceObject> pQueue = Run(pFolders, szQueue);
      Add(pQueue);
      Add(Run(pQueue, "GetJobs"));
    }
    for (const char* szArchive : {"OutgoingArchive", "IncomingArchive"}) {
      std::shared_ptr<CServiceObject> pArchive = Run(pFolders, szArchive);
      Add(pArchive);
      Add(Run(pArchive, "GetMessages"));
    }
    AddItem(EItemKind::kOutgoingJob, true);
    AddItem(EItemKind::kOutgoingMessage, true);
    AddItem(EItemKind::kIncomingJob, false);
    AddItem(EItemKind::kIncomingMessage, false);
    std::shared_ptr<CServiceObject> pDevices = Run(pServer, "GetDevices");
    Add(pDevices);
    // Needs a device that Item finds under 1 in the service the fixture sets up.
    Add(Run(pDevices, "Item", {CValue::Int32(1)}));
    std::shared_ptr<CServiceObject> pDocument = Run(pServer, "CreateDocument");
    Add(pDocument);
    Add(Run(pDocument, "Sender"));
    std::shared_ptr<CServiceObject> pRecipients = Run(pDocument, "Recipients");
    Add(pRecipients);
    Add(Run(pRecipients, "Add", {CValue::String("555")}));
  }

  // The objects reached, by the name ClassName() gives.
  std::map<std::string, std::vector<CObjectCase>> m_objects;
};

// Checks both directions: each listed interface other than the job status needs an object with
// just its members, and each object reached needs a listed interface.
TEST_F(ServiceObjectsTest, EveryObjectAnswersExactlyTheMembersOfItsInterfaceList) {
  // The names of all interfaces together, so each object can also be asked about names that belong
  // only to others.
  std::set<std::string> allNames;
  for (const CListedMember& member : kListedMembers) allNames.insert(member.szName);

  for (const CListedInterface& listed : kListedInterfaces) {
    SCOPED_TRACE(listed.szInterface);
    std::vector<const CListedMember*> members;
    std::set<std::string> names;
    for (const CListedMember& member : kListedMembers) {
      if (std::string(member.szInterface) != listed.szInterface) continue;
      members.push_back(&member);
      names.insert(member.szName);
    }
    // A queue event carries the job status; no service object has it.
    if (std::string(listed.szInterface) == "IFaxJobStatus") {
      EXPECT_EQ(0u, m_objects.count(listed.szClass));
      continue;
    }
    // Stops the test at a class that was never reached, before the lookup below would add an empty
    // entry for it and check nothing.
    ASSERT_NE(0u, m_objects.count(listed.szClass)) << "no service object of class " << listed.szClass;
    for (const CObjectCase& object : m_objects[listed.szClass]) {
      std::vector<std::string> answered = object.pObject->MemberNames();
      EXPECT_EQ(names, std::set<std::string>(answered.begin(), answered.end()));
      // The set comparison above hides duplicates; comparing the counts reveals them.
      EXPECT_EQ(names.size(), answered.size()) << "a name answered twice";
      for (const CListedMember* pMember : members) {
        EXPECT_TRUE(object.pObject->HasMember(pMember->szName, kGet)) << pMember->szName;
        // A put is expected only if the list says "rw" and the object is writable: an "rw" member
        // on a recipient's read-only copy must refuse it.
        EXPECT_EQ(object.bWritable && pMember->bWritten, object.pObject->HasMember(pMember->szName, kPut))
            << pMember->szName << (object.bWritable ? "" : " of a read-only copy");
      }
      // What the session tells a client about a name it refuses follows the list too.
      for (const std::string& strName : allNames)
        EXPECT_EQ(names.count(strName) == 1, object.pObject->HasMemberName(strName)) << strName;
    }
  }
  // The loop above starts from the list, so a class that no interface names would go unnoticed
  // without this second pass.
  for (const auto& [strClass, objects] : m_objects)
    EXPECT_TRUE(std::any_of(std::begin(kListedInterfaces), std::end(kListedInterfaces),
                            [&](const CListedInterface& listed) { return strClass == listed.szClass; }))
        << "class " << strClass << " is no interface's";
}

}  // namespace
}  // namespace faxsvc
