#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ostrel {

// While alive, the calling thread and the threads it starts from then on honour file permissions
// even when the tests run as the super-user, so that unreadable and unwritable files are tested
// there too. Threads started before keep their power.
class ObeyingFilePermissions {
public:
    ObeyingFilePermissions()
        : m_lowered(setOverride(false))
    {
    }
    ~ObeyingFilePermissions()
    {
        if (m_lowered)
            setOverride(true);
    }
    ObeyingFilePermissions(const ObeyingFilePermissions&) = delete;
    ObeyingFilePermissions& operator=(const ObeyingFilePermissions&) = delete;

    // Whether permissions bind this thread now; a test of unreadable files skips when not.
    bool obeys() const { return ::geteuid() != 0 || m_lowered; }

private:
    static bool setOverride(bool on)
    {
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        __user_cap_data_struct data[2] {};
        if (syscall(SYS_capget, &header, data) != 0)
            return false;
        constexpr unsigned overrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
        if (on)
            data[0].effective |= overrides & data[0].permitted;
        else
            data[0].effective &= ~overrides;
        return syscall(SYS_capset, &header, data) == 0;
    }

    bool m_lowered;
};

}
