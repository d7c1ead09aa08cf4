// Enumerations of the fax object model's type library. Every enumeration has
// a fixed 32-bit base, so any value the fax service sends (flag combinations,
// proprietary status codes) is a valid value of its type.
#pragma once

#include "platform/win32/windef.h"

/// Job status flags; a job may carry several at once. 0x0004 is reserved.
enum FAX_JOB_STATUS_ENUM : LONG {
  fjsPENDING = 0x0001,
  fjsINPROGRESS = 0x0002,
  fjsFAILED = 0x0008,
  fjsPAUSED = 0x0010,
  fjsNOLINE = 0x0020,
  fjsRETRYING = 0x0040,
  fjsRETRIES_EXCEEDED = 0x0080,
  fjsCOMPLETED = 0x0100,
  fjsCANCELED = 0x0200,
  fjsCANCELING = 0x0400,
  fjsROUTING = 0x0800,
};

/// Extended job status: one code, not a set. Providers may report codes of
/// their own at and above fjesPROPRIETARY.
enum FAX_JOB_EXTENDED_STATUS_ENUM : LONG {
  fjesNONE = 0,
  fjesDISCONNECTED = 1,
  fjesINITIALIZING = 2,
  fjesDIALING = 3,
  fjesTRANSMITTING = 4,
  fjesANSWERED = 5,
  fjesRECEIVING = 6,
  fjesLINE_UNAVAILABLE = 7,
  fjesBUSY = 8,
  fjesNO_ANSWER = 9,
  fjesBAD_ADDRESS = 10,
  fjesNO_DIAL_TONE = 11,
  fjesFATAL_ERROR = 12,
  fjesCALL_DELAYED = 13,
  fjesCALL_BLACKLISTED = 14,
  fjesNOT_FAX_CALL = 15,
  fjesPARTIALLY_RECEIVED = 16,
  fjesHANDLED = 17,
  fjesCALL_COMPLETED = 18,
  fjesCALL_ABORTED = 19,
  fjesPROPRIETARY = 0x01000000,
};

enum FAX_PRIORITY_TYPE_ENUM : LONG {
  fptLOW = 0,
  fptNORMAL = 1,
  fptHIGH = 2,
};

/// Delivery receipt flags; 0 asks for none.
enum FAX_RECEIPT_TYPE_ENUM : LONG {
  frtNONE = 0x0000,
  frtMAIL = 0x0001,
  frtMSGBOX = 0x0004,
};

/// Operations a job currently allows, as flags.
enum FAX_JOB_OPERATIONS_ENUM : LONG {
  fjoVIEW = 0x0001,
  fjoPAUSE = 0x0002,
  fjoRESUME = 0x0004,
  fjoRESTART = 0x0008,
  fjoDELETE = 0x0010,
  fjoRECIPIENT_INFO = 0x0020,
  fjoSENDER_INFO = 0x0040,
};

enum FAX_JOB_TYPE_ENUM : LONG {
  fjtSEND = 0,
  fjtRECEIVE = 1,
  fjtROUTING = 2,
};

enum FAX_DEVICE_RECEIVE_MODE_ENUM : LONG {
  fdrmNO_ANSWER = 0,
  fdrmAUTO_ANSWER = 1,
  fdrmMANUAL_ANSWER = 2,
};

enum FAX_COVERPAGE_TYPE_ENUM : LONG {
  fcptNONE = 0,
  fcptLOCAL = 1,
  fcptSERVER = 2,
};

enum FAX_SCHEDULE_TYPE_ENUM : LONG {
  fstNOW = 0,
  fstSPECIFIC_TIME = 1,
  fstDISCOUNT_PERIOD = 2,
};

/// Event classes a server connection can ask for with ListenToServerEvents,
/// as flags. This fax service sends only the two queue classes.
enum FAX_SERVER_EVENTS_TYPE_ENUM : LONG {
  fsetNONE = 0x0000,
  fsetIN_QUEUE = 0x0001,
  fsetOUT_QUEUE = 0x0002,
  fsetCONFIG = 0x0004,
  fsetACTIVITY = 0x0008,
  fsetIN_ARCHIVE = 0x0010,
  fsetOUT_ARCHIVE = 0x0020,
  fsetDEVICE_STATUS = 0x0040,
  fsetINCOMING_CALL = 0x0080,
};
