/*
 * Builds fake serial devices in a umockdev testbed and relays bytes between two line ends.
 * MockSerialAdapters owns one testbed and one ioctl handler: plug writes a udev-style description
 * of a USB device, its interface, its usb-serial port and its tty, adds an optional by-id symlink,
 * attaches the handler to each device name and sends an add event, and unplug undoes those steps
 * after hanging up the box's side. The Impl maps, keyed by tty name, are the state plug leaves for
 * unplug, so an unknown tty is ignored. addOnBoard and addVirtual add tty devices with no ioctl
 * handling. LineRelay runs one thread that copies between a given descriptor and an opened
 * raw-mode path until a side hangs up or its destructor signals an eventfd.
 */
#include "support/mock_serial_adapters.h"

#include <umockdev.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>
#include <map>
#include <thread>

namespace {

// The adapter's driver: every ioctl runs as it would on the line itself (a pseudo-terminal),
// where umockdev would refuse the ones it does not emulate.
gboolean PassIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer)
{
    // umockdev_ioctl_client_execute runs the real ioctl on the client's descriptor and puts its
    // errno into error. Completing with that pair hands both back to the caller, and returning
    // TRUE marks the request as handled.
    int error = 0;
    const int result = umockdev_ioctl_client_execute(client, &error, nullptr);
    umockdev_ioctl_client_complete(client, result, error);
    return TRUE;
}

} // namespace

struct MockSerialAdapters::Impl {
    UMockdevTestbed* testbed = nullptr;
    UMockdevIoctlBase* driver = nullptr;
    std::map<std::string, std::string> usbDevice; // tty -> sysfs path of its USB device
    std::map<std::string, std::string> ttyPath;   // tty -> sysfs path of the tty
    std::map<std::string, std::string> byId;      // tty -> its by-id link
    bool platformAdded = false;                   // the on-board ports' parent

    void add(const std::string& description)
    {
        GError* error = nullptr;
        // A failed add is only printed and the test goes on, so it shows up later as a device that
        // cannot be found.
        if (!umockdev_testbed_add_from_string(testbed, description.c_str(), &error)) {
            std::fprintf(stderr, "umockdev: %s\n", error ? error->message : "?");
            if (error)
                g_error_free(error);
        }
    }
    // The testbed leaves the bus's links to a removed device behind, and will not add a device
    // where one is left: they go, as they go in the kernel's /sys.
    void dropDanglingLinks()
    {
        // The directory is caller-owned and freed with g_free. Errors go into ec instead of
        // throwing, and the dangling links are gathered first and removed only after the walk, so
        // the tree does not change under the iterator.
        gchar* sys = umockdev_testbed_get_sys_dir(testbed);
        std::error_code ec;
        std::vector<std::filesystem::path> dangling;
        for (auto it = std::filesystem::recursive_directory_iterator(sys, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_symlink(ec) && !std::filesystem::exists(it->path(), ec))
                dangling.push_back(it->path());
        for (const auto& p : dangling)
            std::filesystem::remove(p, ec);
        g_free(sys);
    }
    void detach(const std::string& tty)
    {
        // Detaches both names plug attached to. The by-id name is skipped when empty because it
        // was never attached.
        umockdev_testbed_detach_ioctl(testbed, ("/dev/" + tty).c_str(), nullptr);
        if (!byId[tty].empty())
            umockdev_testbed_detach_ioctl(testbed, byId[tty].c_str(), nullptr);
    }
    // Takes a node or link off the testbed's /dev.
    void unlinkDev(const std::string& path)
    {
        if (path.empty())
            return;
        // The testbed's root is put before the absolute path, so "/dev/ttyUSB0" is unlinked at
        // root + "/dev/ttyUSB0".
        gchar* root = umockdev_testbed_get_root_dir(testbed);
        ::unlink((std::string(root) + path).c_str());
        g_free(root);
    }
    // The by-id link as udev makes it: a symlink in the testbed's /dev to the tty.
    void link(const std::string& byId, const std::string& tty)
    {
        gchar* root = umockdev_testbed_get_root_dir(testbed);
        const std::string path = std::string(root) + byId;
        g_free(root);
        // Everything before the last slash: "/dev/serial/by-id/x" needs root +
        // "/dev/serial/by-id", which is created with its parents.
        const std::string dir = path.substr(0, path.rfind('/'));
        g_mkdir_with_parents(dir.c_str(), 0755);
        ::unlink(path.c_str());
        // The target is relative and two levels up, so from /dev/serial/by-id the link
        // "../../ttyUSB0" resolves to the testbed's /dev/ttyUSB0. The unlink before it stops a
        // link left from an earlier plug from making symlink fail.
        if (::symlink(("../../" + tty).c_str(), path.c_str()) != 0)
            std::perror("symlink");
    }
};

MockSerialAdapters::MockSerialAdapters() : impl_(std::make_unique<Impl>())
{
    impl_->testbed = umockdev_testbed_new();
    impl_->driver = umockdev_ioctl_base_new();
    // The handler is connected once, and this same driver object is attached to every adapter's
    // nodes.
    g_signal_connect(impl_->driver, "handle-ioctl", G_CALLBACK(PassIoctl), nullptr);
}

MockSerialAdapters::~MockSerialAdapters()
{
    // ttyPath holds exactly the ttys still plugged, since unplug erases them, so each remaining
    // attachment is dropped before the testbed is released.
    for (const auto& [tty, path] : impl_->ttyPath)
        impl_->detach(tty);
    g_object_unref(impl_->testbed);
    g_object_unref(impl_->driver);
}

bool MockSerialAdapters::active() const
{
    return umockdev_in_mock_environment();
}

void MockSerialAdapters::plug(const MockAdapter& a)
{
    // For socket "1-2" and tty "ttyUSB0", the paths are usb ".../usb1/1-2", iface
    // ".../usb1/1-2/1-2:1.0" and tty ".../1-2:1.0/ttyUSB0/tty/ttyUSB0". This follows the chain of
    // USB device, interface, usb-serial port and tty class device.
    const std::string usb = "/devices/pci0000:00/0000:00:14.0/usb1/" + a.socket;
    const std::string iface = usb + "/" + a.socket + ":1.0";
    const std::string tty = iface + "/" + a.tty + "/tty/" + a.tty;
    std::string d;
    // umockdev's record format uses P for the sysfs path, E for a udev property, A for an
    // attribute and N for the /dev node. A blank line starts the next device.
    d += "P: " + usb + "\n";
    d += "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: ID_VENDOR_ID=" + a.vendorId + "\n";
    d += "A: idVendor=" + a.vendorId + "\nA: idProduct=" + a.productId + "\n";
    if (!a.product.empty())
        d += "A: product=" + a.product + "\n";
    if (!a.maker.empty())
        d += "A: manufacturer=" + a.maker + "\n";
    if (!a.serial.empty())
        d += "A: serial=" + a.serial + "\n";
    d += "\nP: " + iface + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\nA: bInterfaceNumber=00\n";
    d += "\nP: " + iface + "/" + a.tty + "\nE: SUBSYSTEM=usb-serial\n";
    d += "\nP: " + tty + "\nN: " + a.tty + "\nE: SUBSYSTEM=tty\nE: DEVNAME=/dev/" + a.tty + "\n";
    if (!a.byId.empty())
        d += "E: DEVLINKS=" + a.byId + " /dev/serial/by-path/pci-0000:00:14.0-usb-0:" + a.socket + ":1.0\n";
    impl_->add(d);
    if (!a.byId.empty())
        impl_->link(a.byId, a.tty);
    // Stored with "/sys" in front, because the testbed's uevent and remove calls take the full
    // sysfs path.
    impl_->usbDevice[a.tty] = "/sys" + usb;
    impl_->ttyPath[a.tty] = "/sys" + tty;
    impl_->byId[a.tty] = a.byId;
    // The driver answers by the name the line was opened by, the by-id link's too.
    for (const std::string& node : {"/dev/" + a.tty, a.byId}) {
        GError* error = nullptr;
        if (!node.empty() && !umockdev_testbed_attach_ioctl(impl_->testbed, node.c_str(), impl_->driver, &error)) {
            std::fprintf(stderr, "umockdev ioctl: %s\n", error ? error->message : "?");
            if (error)
                g_error_free(error);
        }
    }
    // The add event is sent last, once the node already answers ioctls under every name.
    umockdev_testbed_uevent(impl_->testbed, ("/sys" + tty).c_str(), "add");
}

void MockSerialAdapters::unplug(const std::string& tty)
{
    auto usb = impl_->usbDevice.find(tty);
    if (usb == impl_->usbDevice.end())
        return;
    // The kernel hangs up the open line first: the box's side goes, so the program's side sees
    // POLLHUP. The descriptor stays valid (it is the testbed's to close) but leads nowhere.
    const int side = boxSide(tty);
    // dup2 puts /dev/null under the same number, which closes the old end in one step. The number
    // stays valid for the testbed, but the other side sees the hang-up.
    if (side >= 0) {
        const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        ::dup2(nothing, side);
        ::close(nothing);
    }
    impl_->detach(tty);
    // The remove event still needs the tty's sysfs path, so ttyPath is erased only at the end.
    umockdev_testbed_uevent(impl_->testbed, impl_->ttyPath[tty].c_str(), "remove");
    umockdev_testbed_remove_device(impl_->testbed, usb->second.c_str());
    impl_->dropDanglingLinks();
    // The node and the by-id link are deleted so a later plug of the same tty can create them
    // again. unlinkDev skips an empty by-id.
    impl_->unlinkDev("/dev/" + tty);
    impl_->unlinkDev(impl_->byId[tty]);
    impl_->usbDevice.erase(usb);
    impl_->ttyPath.erase(tty);
}

void MockSerialAdapters::addOnBoard(const std::string& tty, int type)
{
    const std::string parent = "/devices/platform/serial8250";
    const std::string path = parent + "/tty/" + tty;
    std::string d;
    // The platform parent is described only on the first call, because the testbed will not add a
    // device where one already exists.
    if (!impl_->platformAdded)
        d = "P: " + parent + "\nE: SUBSYSTEM=platform\nE: DRIVER=serial8250\n\n";
    impl_->platformAdded = true;
    d += "P: " + path + "\nN: " + tty + "\nE: SUBSYSTEM=tty\nE: DEVNAME=/dev/" + tty + "\nA: type=" +
         std::to_string(type) + "\n";
    impl_->add(d);
}

void MockSerialAdapters::addVirtual(const std::string& tty)
{
    impl_->add("P: /devices/virtual/tty/" + tty + "\nN: " + tty + "\nE: SUBSYSTEM=tty\nE: DEVNAME=/dev/" + tty + "\n");
}

int MockSerialAdapters::boxSide(const std::string& tty) const
{
    // unplug takes a negative result to mean there is no open line to hang up.
    return umockdev_testbed_get_dev_fd(impl_->testbed, ("/dev/" + tty).c_str());
}

// ---- relay ------------------------------------------------------------------------------------

struct LineRelay::Impl {
    // a and b are the two line ends and stop is the eventfd that wakes the thread. -1 means not
    // opened.
    int a = -1, b = -1, stop = -1;
    std::atomic<bool> ending{false};
    std::thread thread;

    void run()
    {
        char buf[4096];
        while (!ending) {
            pollfd fds[3] = {{a, POLLIN, 0}, {b, POLLIN, 0}, {stop, POLLIN, 0}};
            // poll has no timeout. An interrupted poll goes round again, while any other error
            // ends the thread.
            if (::poll(fds, 3, -1) < 0 && errno != EINTR)
                return;
            // Any event on stop, even an error flag, ends the thread before more data is copied.
            if (fds[2].revents)
                return;
            for (int i = 0; i < 2; ++i) {
                if (!(fds[i].revents & POLLIN))
                    continue;
                const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
                if (n == 0)
                    return; // a side hung up
                // A failed read skips this side for this round only.
                if (n < 0)
                    continue;
                const int to = i == 0 ? b : a;
                // Writes until the whole chunk has gone. If n is 4096 and the first write takes
                // 1000, at becomes 1000 and the next write asks for 3096. EAGAIN and EINTR retry,
                // and any other error drops the rest of the chunk.
                for (ssize_t at = 0; at < n;) {
                    const ssize_t w = ::write(to, buf + at, size_t(n - at));
                    if (w > 0)
                        at += w;
                    else if (errno != EAGAIN && errno != EINTR)
                        break;
                }
            }
        }
    }
};

LineRelay::LineRelay(int boxSide, const std::string& boxPath) : impl_(std::make_unique<Impl>())
{
    // a is the caller's descriptor: it is neither opened here nor closed in the destructor.
    impl_->a = boxSide;
    impl_->b = ::open(boxPath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (impl_->b >= 0) {
        termios t{};
        if (::tcgetattr(impl_->b, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(impl_->b, TCSANOW, &t);
        }
    }
    impl_->stop = ::eventfd(0, EFD_CLOEXEC);
    // The thread starts only when all three descriptors are valid, so a relay that is not ok has
    // nothing to join.
    if (ok())
        impl_->thread = std::thread([this] { impl_->run(); });
}

LineRelay::~LineRelay()
{
    // poll blocks with no timeout, so the eventfd write is what wakes the thread. Setting ending
    // first makes the loop stop even if the write fails, whose result is ignored.
    impl_->ending = true;
    if (impl_->stop >= 0) {
        const uint64_t one = 1;
        if (::write(impl_->stop, &one, sizeof one) < 0) {
        }
    }
    if (impl_->thread.joinable())
        impl_->thread.join();
    // Only b and stop are closed, the two descriptors opened here.
    if (impl_->b >= 0)
        ::close(impl_->b);
    if (impl_->stop >= 0)
        ::close(impl_->stop);
}

bool LineRelay::ok() const
{
    return impl_->a >= 0 && impl_->b >= 0 && impl_->stop >= 0;
}
