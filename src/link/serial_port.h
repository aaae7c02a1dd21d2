#pragma once
// The serial port component on POSIX termios: one port, raw line settings from the properties,
// non-blocking writes and reads, and an event thread that raises the handlers.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

enum BaudRateCode : uint8_t {
    cbr110, cbr300, cbr600, cbr1200, cbr2400, cbr4800, cbr9600, cbr14400, cbr19200, cbr38400,
    cbr56000, cbr57600, cbr115200, cbr128000, cbr256000
};
enum ParityCode : uint8_t { paNone, paOdd, paEven, paMark, paSpace };
enum StopBitsCode : uint8_t { sb10, sb15, sb20 };
enum DataBitsCode : uint8_t { da4, da5, da6, da7, da8 };
enum FlowControlKind : uint8_t { fcNone, fcCTS, fcDTR, fcSoftware, fcDefault };
enum PortOption : uint8_t { osParityCheck, osDsrSensitivity, osIgnoreXOff, osErrorChar, osNullStrip };
enum PortEvent : uint8_t { evBreak, evCTS, evDSR, evError, evRing, evRlsd, evRxChar, evRxFlag, evTxEmpty };

// Sets of the enumerations above: bit n stands for member n.
using PortOptions = uint8_t;
using PortEventSet = uint16_t;
constexpr PortOptions OptionBit(PortOption o) { return PortOptions(1u << o); }
constexpr PortEventSet EventBit(PortEvent e) { return PortEventSet(1u << e); }
constexpr PortEventSet AllPortEvents = 0x1FF;

// System values of the enumeration members.
extern const int32_t BaudRateValues[15];
extern const int ParityCodes[5];
extern const int StopbitCodes[3];
extern const int DatabitSizes[5];
extern const uint32_t OptionFlags[5];
extern const uint32_t EventMaskBits[9];

// Line error bits passed to onError. ceDeviceGone: the device vanished (adapter unplugged,
// far end of a pseudo-terminal closed); the port is not watched any more after it.
enum : int32_t { ceOverrun = 0x2, ceRxParity = 0x4, ceFrame = 0x8, ceBreak = 0x10, ceDeviceGone = 0x10000 };

class SerialPort;
struct serial_struct;
// The driver's serial settings (TIOCGSERIAL / TIOCSSERIAL). A seam, so tests can stand in for a
// driver that has them: a pseudo-terminal has none.
using SerialInfoCall = int (*)(int fd, unsigned long request, serial_struct* info);

using PortOpenHandler = std::function<void(SerialPort* sender, int32_t providerSubType, int32_t error)>;
using PortErrorHandler = std::function<void(SerialPort* sender, int32_t errors)>;
using PortRxHandler = std::function<void(SerialPort* sender, int32_t count)>;
using PortNotifyHandler = std::function<void(SerialPort* sender)>;

// The device path of "COMn": TOLMERA_COMn when set, else /dev/ttyS<n-1>. A name that is a path
// (starts with '/') is itself. Other names (COM0, COM5, anything else) give an empty path, so
// they simply fail to open.
std::string DevicePathOf(const std::string& deviceName);

class SerialPortBase {
public:
    SerialPortBase();
    virtual ~SerialPortBase();
    SerialPortBase(const SerialPortBase&) = delete;
    SerialPortBase& operator=(const SerialPortBase&) = delete;

    void open();
    void close();
    // Stands in for the driver's serial settings call (nullptr: the real one again); for tests.
    void setSerialInfoCall(SerialInfoCall call);
    // Whether open() tries a second time, half a second after a failure (the default); a quick
    // probe of many ports turns it off.
    void setOpenRetry(bool retry) { openRetry_ = retry; }
    bool isOpen() const { return handle_ >= 0; }
    // Bytes written at once; 0 while an earlier write is still going out (nothing sent) or when
    // only part went out (the rest follows; Buffer must stay unchanged until then); -1 on failure.
    int32_t write(const void* buffer, int32_t count);
    // Bytes read (never more than are waiting), -1 on failure.
    int32_t read(void* buffer, int32_t count);
    // Drops what the driver has received and nobody has read yet.
    void purgeInput();

    const std::string& deviceName() const { return deviceName_; }
    void setDeviceName(const std::string& v) { deviceName_ = v; }
    BaudRateCode baudRate() const { return baudRate_; }
    void setBaudRate(BaudRateCode v);
    ParityCode parity() const { return parity_; }
    void setParity(ParityCode v);
    StopBitsCode stopbits() const { return stopbits_; }
    void setStopbits(StopBitsCode v);
    DataBitsCode databits() const { return databits_; }
    void setDatabits(DataBitsCode v);
    PortEventSet monitorEvents() const { return monitorEvents_; }
    void setMonitorEvents(PortEventSet v) { monitorEvents_ = v; }
    int32_t readBufferSize() const { return readBufferSize_; }
    void setReadBufferSize(int32_t v) { readBufferSize_ = v; }
    int32_t writeBufferSize() const { return writeBufferSize_; }
    void setWriteBufferSize(int32_t v) { writeBufferSize_ = v; }
    FlowControlKind flowControl() const { return flowControl_; }
    void setFlowControl(FlowControlKind v);
    char xonChar() const { return xonChar_; }
    void setXonChar(char v);
    char xoffChar() const { return xoffChar_; }
    void setXoffChar(char v);
    PortOptions options() const { return options_; }
    void setOptions(PortOptions v);

    // Live line speed of the open port in baud (0 when closed or unknown); for checks.
    int32_t liveBaudRate() const;
    // The buffer sizes the last open() took (Linux keeps its own queues; they are only recorded).
    int32_t openedReadBufferSize() const { return openedReadBufferSize_; }

    PortOpenHandler onOpen;
    PortNotifyHandler onBreak, onCts, onDsr;
    PortErrorHandler onError;
    PortNotifyHandler onRing, onRlsd;
    PortRxHandler onRxChar;
    PortNotifyHandler onRxFlag, onTxEmpty;

    // Runs on the event thread: takes the line errors and the input count, then raises the
    // handler of every bit of mask (system event bits) in the fixed order.
    void handleSignal(uint32_t mask);

protected:
    virtual void doOpen(int32_t providerSubType, int32_t error);
    virtual void doEvent(uint32_t eventBit);

private:
    int applyLineSettings();  // 0 or an errno value
    void applyLive();
    void threadBody(int fd, int stopFd);
    bool flushPendingWrite(); // true when nothing is left to send
    void wake();              // makes the event thread look at the port again
    void readCounters(bool report, uint32_t& mask);
    void askLowLatency(int fd);
    void dropLowLatency(int fd);

    std::string deviceName_ = "COM1";
    BaudRateCode baudRate_ = cbr115200;
    ParityCode parity_ = paNone;
    StopBitsCode stopbits_ = sb10;
    DataBitsCode databits_ = da8;
    PortEventSet monitorEvents_ = AllPortEvents;
    int32_t readBufferSize_ = 4096;
    int32_t writeBufferSize_ = 8192;
    FlowControlKind flowControl_ = fcDefault;
    char xonChar_ = 17;
    char xoffChar_ = 19;
    PortOptions options_ = 0;
    int32_t openedReadBufferSize_ = 0;
    bool openRetry_ = true;
    bool lowLatencySet_ = false; // this component turned the driver's low-latency mode on
    SerialInfoCall serialInfo_;  // the driver call, ioctl unless a test stands in for it

    std::atomic<int> handle_{-1};
    int stopEvent_ = -1;      // eventfd that wakes the event thread; with stopping_ set it ends it
    std::atomic<bool> stopping_{false};
    std::atomic<bool> watchTx_{false}; // transmit-empty is monitored
    std::thread thread_;

    // Line status taken by handleSignal.
    int32_t lineErrors_ = 0;
    int32_t inQueue_ = 0;
    std::atomic<int32_t> pendingErrors_{0}; // errors the thread saw, handed to handleSignal
    bool countersSupported_ = false;
    int lastCounters_[9]{}; // cts dsr rng dcd frame overrun parity brk buf_overrun

    // A write whose tail the driver could not take at once.
    std::mutex writeLock_;
    const uint8_t* writePtr_ = nullptr;
    int32_t writeLeft_ = 0;
    std::atomic<bool> writePending_{false};
    std::atomic<bool> txWatch_{false};
    std::atomic<uint64_t> readTotal_{0}; // bytes read() has taken, to tell a stalled reader
};

class SerialPort : public SerialPortBase {
public:
    SerialPort() = default;
    // Ends the event thread before this object's part is gone: the thread raises handlers
    // through the virtual doEvent.
    ~SerialPort() override { close(); }
};
