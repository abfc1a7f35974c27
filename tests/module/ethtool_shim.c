/*
 * A stand-in network device for `ethtool -m`, loaded with LD_PRELOAD: ethtool's netlink socket
 * fails as on a kernel without ethtool netlink, so that it takes its ioctl path, and the module
 * ioctls answer from the image file named by BRAVIK_MODULE_IMAGE (the layout `ethtool -m raw on`
 * writes). Every other ethtool ioctl fails with EOPNOTSUPP; other ioctls go to the system.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

enum { kMaximumImage = 1024 };

typedef int (*SocketCall)(int, int, int);
typedef int (*IoctlCall)(int, unsigned long, void*);

int socket(int domain, int type, int protocol) {
  if (domain == AF_NETLINK) {
    errno = EPROTONOSUPPORT;
    return -1;
  }
  SocketCall system_socket = NULL;
  /* dlsym gives an object pointer; POSIX makes it convertible through storage. */
  void* found = dlsym(RTLD_NEXT, "socket");
  memcpy(&system_socket, &found, sizeof system_socket);
  return system_socket(domain, type, protocol);
}

/* The image, read once; its length 0 when the file is missing or empty. */
static unsigned char image[kMaximumImage];
static size_t image_length;
static int image_read;

static void read_image(void) {
  if (image_read) return;
  image_read = 1;
  const char* path = getenv("BRAVIK_MODULE_IMAGE");
  FILE* file = path ? fopen(path, "rb") : NULL;
  if (!file) return;
  image_length = fread(image, 1, sizeof image, file);
  fclose(file);
}

/* The kind the kernel reports for an image: the SFF-8079 / SFF-8472 pair by the presence of
 * 0xA2, SFF-8636 for every other identifier (ethtool then tells CMIS from SFF-8636 itself). */
static void describe_module(struct ethtool_modinfo* info) {
  const int sfp = image_length > 0 && (image[0] == 0x02 || image[0] == 0x03);
  if (sfp) {
    info->type = image_length >= ETH_MODULE_SFF_8472_LEN ? ETH_MODULE_SFF_8472 : ETH_MODULE_SFF_8079;
    info->eeprom_len = image_length >= ETH_MODULE_SFF_8472_LEN ? ETH_MODULE_SFF_8472_LEN : ETH_MODULE_SFF_8079_LEN;
  } else {
    info->type = ETH_MODULE_SFF_8636;
    info->eeprom_len =
        image_length >= ETH_MODULE_SFF_8636_MAX_LEN ? ETH_MODULE_SFF_8636_MAX_LEN : ETH_MODULE_SFF_8636_LEN;
  }
}

static int answer_ethtool(struct ifreq* request) {
  read_image();
  if (image_length == 0) {
    errno = ENODEV;
    return -1;
  }
  __u32 command = 0;
  memcpy(&command, request->ifr_data, sizeof command);
  if (command == ETHTOOL_GMODULEINFO) {
    struct ethtool_modinfo* info = (struct ethtool_modinfo*)request->ifr_data;
    describe_module(info);
    return 0;
  }
  if (command == ETHTOOL_GMODULEEEPROM) {
    struct ethtool_eeprom* eeprom = (struct ethtool_eeprom*)request->ifr_data;
    if (eeprom->offset > image_length || eeprom->len > image_length - eeprom->offset) {
      errno = EINVAL;
      return -1;
    }
    memcpy(eeprom->data, image + eeprom->offset, eeprom->len);
    return 0;
  }
  errno = EOPNOTSUPP;
  return -1;
}

int ioctl(int descriptor, unsigned long request, ...) {
  va_list arguments;
  va_start(arguments, request);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  if (request == SIOCETHTOOL) return answer_ethtool((struct ifreq*)argument);
  IoctlCall system_ioctl = NULL;
  void* found = dlsym(RTLD_NEXT, "ioctl");
  memcpy(&system_ioctl, &found, sizeof system_ioctl);
  return system_ioctl(descriptor, request, argument);
}
