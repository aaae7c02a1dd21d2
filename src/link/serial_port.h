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
constexpr PortEventSet AllComm32Events = 0x1FF;

// System values of the enumeration members.
extern const int32_t BaudRateValues[15];
extern const int ParityCodes[5];
extern const int StopbitCodes[3];
extern const int DatabitSizes[5];
extern const uint32_t OptionFlags[5];
extern const uint32_t EventMaskBits[9];

// Line error bits passed to OnError. ceDeviceGone: the device vanished (adapter unplugged,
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

    void Open();
    void Close();
    // Stands in for the driver's serial settings call (nullptr: the real one again); for tests.
    void SetSerialInfoCall(SerialInfoCall call);
    // Whether Open tries a second time, half a second after a failure (the default); a quick
    // probe of many ports turns it off.
    void SetOpenRetry(bool retry) { FOpenRetry = retry; }
    bool IsOpen() const { return FHandle >= 0; }
    // Bytes written at once; 0 while an earlier write is still going out (nothing sent) or when
    // only part went out (the rest follows; Buffer must stay unchanged until then); -1 on failure.
    int32_t Write(const void* buffer, int32_t count);
    // Bytes read (never more than are waiting), -1 on failure.
    int32_t Read(void* buffer, int32_t count);
    // Drops what the driver has received and nobody has read yet.
    void PurgeInput();

    const std::string& DeviceName() const { return FDeviceName; }
    void SetDeviceName(const std::string& v) { FDeviceName = v; }
    BaudRateCode BaudRate() const { return FBaudRate; }
    void SetBaudRate(BaudRateCode v);
    ParityCode Parity() const { return FParity; }
    void SetParity(ParityCode v);
    StopBitsCode Stopbits() const { return FStopbits; }
    void SetStopbits(StopBitsCode v);
    DataBitsCode Databits() const { return FDatabits; }
    void SetDatabits(DataBitsCode v);
    PortEventSet MonitorEvents() const { return FMonitorEvents; }
    void SetMonitorEvents(PortEventSet v) { FMonitorEvents = v; }
    int32_t ReadBufferSize() const { return FReadBufferSize; }
    void SetReadBufferSize(int32_t v) { FReadBufferSize = v; }
    int32_t WriteBufferSize() const { return FWriteBufferSize; }
    void SetWriteBufferSize(int32_t v) { FWriteBufferSize = v; }
    FlowControlKind FlowControl() const { return FFlowControl; }
    void SetFlowControl(FlowControlKind v);
    char XonChar() const { return FXonChar; }
    void SetXonChar(char v);
    char XoffChar() const { return FXoffChar; }
    void SetXoffChar(char v);
    PortOptions Options() const { return FOptions; }
    void SetOptions(PortOptions v);

    // Live line speed of the open port in baud (0 when closed or unknown); for checks.
    int32_t LiveBaudRate() const;
    // The buffer sizes the last Open took (Linux keeps its own queues; they are only recorded).
    int32_t OpenedReadBufferSize() const { return FOpenedReadBufferSize; }

    PortOpenHandler OnOpen;
    PortNotifyHandler OnBreak, OnCTS, OnDSR;
    PortErrorHandler OnError;
    PortNotifyHandler OnRing, OnRLSD;
    PortRxHandler OnRxChar;
    PortNotifyHandler OnRxFlag, OnTxEmpty;

    // Runs on the event thread: takes the line errors and the input count, then raises the
    // handler of every bit of mask (system event bits) in the fixed order.
    void HandleSignal(uint32_t mask);

protected:
    virtual void DoOpen(int32_t providerSubType, int32_t error);
    virtual void DoEvent(uint32_t eventBit);

private:
    int ApplyLineSettings();  // 0 or an errno value
    void ApplyLive();
    void ThreadBody(int fd, int stopFd);
    bool FlushPendingWrite(); // true when nothing is left to send
    void Wake();              // makes the event thread look at the port again
    void ReadCounters(bool report, uint32_t& mask);
    void AskLowLatency(int fd);
    void DropLowLatency(int fd);

    std::string FDeviceName = "COM1";
    BaudRateCode FBaudRate = cbr115200;
    ParityCode FParity = paNone;
    StopBitsCode FStopbits = sb10;
    DataBitsCode FDatabits = da8;
    PortEventSet FMonitorEvents = AllComm32Events;
    int32_t FReadBufferSize = 4096;
    int32_t FWriteBufferSize = 8192;
    FlowControlKind FFlowControl = fcDefault;
    char FXonChar = 17;
    char FXoffChar = 19;
    PortOptions FOptions = 0;
    int32_t FOpenedReadBufferSize = 0;
    bool FOpenRetry = true;
    bool FLowLatencySet = false; // this component turned the driver's low-latency mode on
    SerialInfoCall FSerialInfo;  // the driver call, ioctl unless a test stands in for it

    std::atomic<int> FHandle{-1};
    int FStopEvent = -1;      // eventfd that wakes the event thread; with FStopping set it ends it
    std::atomic<bool> FStopping{false};
    std::atomic<bool> FWatchTx{false}; // transmit-empty is monitored
    std::thread FThread;

    // Line status taken by HandleSignal.
    int32_t FLineErrors = 0;
    int32_t FInQueue = 0;
    std::atomic<int32_t> FPendingErrors{0}; // errors the thread saw, handed to HandleSignal
    bool FCountersSupported = false;
    int FLastCounters[9]{}; // cts dsr rng dcd frame overrun parity brk buf_overrun

    // A write whose tail the driver could not take at once.
    std::mutex FWriteLock;
    const uint8_t* FWritePtr = nullptr;
    int32_t FWriteLeft = 0;
    std::atomic<bool> FWritePending{false};
    std::atomic<bool> FTxWatch{false};
    std::atomic<uint64_t> FReadTotal{0}; // bytes Read has taken, to tell a stalled reader
};

class SerialPort : public SerialPortBase {
public:
    SerialPort() = default;
    // Ends the event thread before this object's part is gone: the thread raises handlers
    // through the virtual DoEvent.
    ~SerialPort() override { Close(); }
};
