#include "drivers/sgio/SgDevice.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace zyldrv {

namespace {

// Host and driver status values of the SCSI midlayer that matter here.
constexpr unsigned kHostTimeOut = 0x03;    // DID_TIME_OUT
constexpr unsigned kDriverTimeout = 0x06;  // DRIVER_TIMEOUT
constexpr unsigned kDriverSense = 0x08;    // DRIVER_SENSE: sense data was fetched, not an error

std::string GroupOf(const std::string& node) {
    struct stat st {};
    if (stat(node.c_str(), &st) != 0) {
        return "cdrom";
    }
    std::vector<char> buffer(4096);
    struct group entry {};
    struct group* found = nullptr;
    if (getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        st.st_gid == 0) {
        return "cdrom";
    }
    return found->gr_name;
}

// strerror_r comes in two forms; each overload takes the result of one of them.
[[maybe_unused]] std::string StrerrorResult(int rc, const char* buffer) {
    return rc == 0 ? buffer : "";
}
[[maybe_unused]] std::string StrerrorResult(const char* text, const char*) {
    return text != nullptr ? text : "";
}

std::string ErrorText(int error) {
    char buffer[256] = {};
    return StrerrorResult(strerror_r(error, buffer, sizeof buffer), buffer);
}

}  // namespace

void FillSgRequest(const GenericScsi& command, Direction direction, uint8_t* sense,
                   sg_io_hdr_t& request) {
    std::memset(&request, 0, sizeof request);
    request.interface_id = 'S';
    switch (direction) {
        case Direction::None:
            request.dxfer_direction = SG_DXFER_NONE;
            break;
        case Direction::In:
            request.dxfer_direction = SG_DXFER_FROM_DEV;
            break;
        case Direction::Out:
            request.dxfer_direction = SG_DXFER_TO_DEV;
            break;
    }
    request.cmd_len = command.cdbLength;
    request.cmdp = const_cast<unsigned char*>(command.cdb);
    request.mx_sb_len = ZYLDRV_SENSE_LENGTH;
    request.sbp = sense;
    if (direction != Direction::None) {
        request.dxfer_len = command.dataLength;
        request.dxferp = command.data;
    }
    request.timeout = kSgTimeoutMs;
}

ScsiOutcome SgOutcome(const sg_io_hdr_t& request, const uint8_t* sense) {
    ScsiOutcome outcome;
    const unsigned driver = request.driver_status & 0x0F;
    if (request.host_status == kHostTimeOut || driver == kDriverTimeout) {
        outcome.timedOut = true;
        return outcome;
    }
    if (request.host_status != 0 || (driver != 0 && driver != kDriverSense)) {
        outcome.osFailed = true;
        outcome.osError = EIO;
        return outcome;
    }
    outcome.status = request.status & 0xFE;
    if (request.resid > 0 && static_cast<unsigned>(request.resid) <= request.dxfer_len) {
        outcome.transferred = request.dxfer_len - static_cast<unsigned>(request.resid);
    }
    const size_t senseBytes = std::min<size_t>(request.sb_len_wr, ZYLDRV_SENSE_LENGTH);
    std::memcpy(outcome.sense, sense, senseBytes);
    return outcome;
}

std::string OpenFailureText(const std::string& node, int error, const std::string& group) {
    std::string text = "Cannot open " + node + ": " + ErrorText(error) + ".";
    if (error == EACCES || error == EPERM) {
        text += " Access to CD drives needs membership of the group '" + group +
                "' (sudo usermod -aG " + group + " $USER, then log in again).";
    }
    return text;
}

CSgDevice::CSgDevice(std::string node, uint32_t maxTransfer, bool readOnly)
    : m_node(std::move(node)), m_maxTransfer(maxTransfer), m_readOnly(readOnly) {}

CSgDevice::~CSgDevice() {
    Close();
}

uint32_t CSgDevice::Open(std::string& message) {
    if (m_fd >= 0) {
        return 0;
    }
    // Read-write, so that the kernel's command filter lets MODE SELECT and the vendor commands
    // through; non-blocking, so that an empty drive does not hold up the open.
    const int flags = (m_readOnly ? O_RDONLY : O_RDWR) | O_NONBLOCK | O_CLOEXEC;
    m_fd = open(m_node.c_str(), flags);
    if (m_fd < 0) {
        const int error = errno;
        message = OpenFailureText(m_node, error, GroupOf(m_node));
        return static_cast<uint32_t>(error);
    }
    return 0;
}

void CSgDevice::Close() {
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
}

ScsiOutcome CSgDevice::Execute(const GenericScsi& command, Direction direction) {
    uint8_t sense[ZYLDRV_SENSE_LENGTH] = {};
    sg_io_hdr_t request;
    FillSgRequest(command, direction, sense, request);
    int result;
    do {
        result = ioctl(m_fd, SG_IO, &request);
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        ScsiOutcome outcome;
        outcome.osFailed = true;
        outcome.osError = static_cast<uint32_t>(errno);
        return outcome;
    }
    return SgOutcome(request, sense);
}

}  // namespace zyldrv
