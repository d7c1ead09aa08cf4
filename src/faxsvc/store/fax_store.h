// The service's durable state: an SQLite database (WAL) in the state
// directory for settings, devices and the four folders, and the fax images as
// files beside it (see CStoreImages for how the two stay consistent, and
// CWriteGroups for the groups in which the daemon commits). The store owns
// the connection and its parts: the rows of jobs, devices and settings, the
// images, and the groups of writes.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "faxsvc/records/fax_device.h"
#include "faxsvc/records/fax_job.h"
#include "faxsvc/store/device_rows.h"
#include "faxsvc/store/image_directory.h"
#include "faxsvc/store/job_rows.h"
#include "faxsvc/store/pty_modem_rows.h"
#include "faxsvc/store/lock_file.h"
#include "faxsvc/store/setting_rows.h"
#include "faxsvc/store/store_database.h"
#include "faxsvc/store/store_images.h"
#include "faxsvc/store/store_syncer.h"
#include "faxsvc/store/write_groups.h"

namespace faxsvc {

class CFaxStore {
 public:
  CFaxStore();
  ~CFaxStore();
  CFaxStore(const CFaxStore&) = delete;
  CFaxStore& operator=(const CFaxStore&) = delete;

  /// Opens the store in an existing directory, creating the database and the
  /// image directory when they are missing, and locks it for this process.
  /// The directory and the image directory must be this user's and closed to
  /// others, and none of the store's files may be a link: faxes are private,
  /// and a name planted by somebody else must never be written through.
  /// False with Error() on failure.
  bool Open(const std::string& strDirectory);
  void Close();
  /// What the last failing call found.
  const std::string& Error() const { return m_error.m_strText; }
  /// What the system said of it, as an errno: ENOSPC for a disk without room,
  /// EACCES for a store it may not write, EIO for a failing disk, another
  /// errno of a failed call; 0 for a failure that was none of the system's.
  int ErrorCause() const { return m_error.m_nCause; }
  const std::string& Directory() const { return m_strDirectory; }

  CJobRows& Jobs() { return m_jobs; }
  CDeviceRows& Devices() { return m_devices; }
  CSettingRows& Settings() { return m_settings; }
  CPtyModemRows& PtyModems() { return m_ptyModems; }
  CStoreImages& Images() { return m_images; }
  /// The batches: OpenBatch, CommitBatch, HasUnwritten, the durable writes.
  CWriteGroups& Groups() { return m_groups; }

  /// A transaction around several writes; the writes between Begin and
  /// Commit become durable together. Calls nest: only the outermost commits.
  /// Inside a batch the outermost pair is a savepoint of the batch.
  bool Begin() { return m_groups.Begin(); }
  bool Commit() { return m_groups.Commit(); }
  void Rollback() { m_groups.Rollback(); }

  /// Hands the syncs of later batches, and the checkpoints, to threads of
  /// their own; idleCheckpoint: how long without a commit before the log is truncated.
  bool StartSyncer(std::chrono::milliseconds idleCheckpoint = kDefaultIdleCheckpoint);
  /// The syncer's descriptor that polls readable when a group became durable; -1 without one.
  int SyncerFd() const { return m_groups.Syncer() != nullptr ? m_groups.Syncer()->ReadyFd() : -1; }
  /// Takes note of the syncer's progress, inside a batch: the images of
  /// durable groups leave the database. False with Error() when a sync failed.
  bool OnSyncs();

  /// Without syncs the store survives a killed service but not a power cut:
  /// for measuring what the syncs cost, never for real use.
  void SetSyncs(bool bSyncs) { m_bSyncs = bSyncs; }
  /// Runs after every commit (tests take the state a crash would leave there).
  void SetCommitObserver(std::function<void()> observer) { m_groups.SetCommitObserver(std::move(observer)); }

 private:
  /// Open's steps; Open closes the store when they fail.
  bool OpenParts(const std::string& strDirectory);
  bool CheckStoreFiles(const std::string& strDb);
  /// After SQLite opened the database by name: the name still leads to the
  /// directory checked, and the store's files are still what they were.
  bool CheckOpenedByName(const std::string& strDb);

  CStoreError m_error;
  CStoreDatabase m_db;
  CImageDirectory m_imageDirectory;
  CWriteGroups m_groups;
  CSettingRows m_settings;
  CDeviceRows m_devices;
  CPtyModemRows m_ptyModems;
  CStoreImages m_images;
  CJobRows m_jobs;
  std::string m_strDirectory;
  CUniqueFd m_directory;
  CLockFile m_lock;
  bool m_bSyncs = true;
};

}  // namespace faxsvc
