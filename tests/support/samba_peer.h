// A real SMB server for tests: smbd on loopback at an unprivileged port, its
// whole configuration and state in a scratch directory, one share on a
// host directory open to guests. smbclient then changes the files' DOS
// attributes the way a Windows or DOS client of the BBS would.
#pragma once

#include <string>

struct SambaPeer {
  // Starts smbd for the share; ready() tells whether it answers.
  explicit SambaPeer(const std::string& shareDirectory);
  ~SambaPeer();
  SambaPeer(const SambaPeer&) = delete;
  SambaPeer& operator=(const SambaPeer&) = delete;

  bool ready() const { return answering; }
  // Why it could not start (smbd or smbclient missing, no answer).
  std::string problem;
  // Runs smbclient commands ("setmode FILE +h") on the share; false when
  // smbclient fails or reports an error.
  bool Client(const std::string& commands, std::string* output = nullptr) const;

 private:
  std::string state;  // scratch directory for the configuration and state
  std::string smbclient;
  int port = 0;
  int server = -1;  // smbd's process id
  bool answering = false;
};
