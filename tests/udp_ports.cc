/*
 * Binds a throwaway UDP socket to port 0 on loopback, so the kernel picks a free port, then reads
 * that number back.
 */
#include "udp_ports.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

uint16_t FreeUdpPort() {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t nLength = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &nLength);
  close(fd);
  return ntohs(address.sin_port);
}
