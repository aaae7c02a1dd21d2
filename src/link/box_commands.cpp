// The board commands: each composes its frame, runs its transaction under the link lock and takes
// its data out of the reply only when the reply arrived whole.
#include "link/box_link.h"

#include <cstring>

namespace {

// Bytes each sample or memory block command moves; configuration blocks move ConfigBlockSize.
constexpr int BlockSize = 128;
constexpr int ConfigBlockSize = 64;

// Transfer positions move on modulo 2^32, so no address the user types can overflow them.
int32_t Advance(int32_t index, int by)
{
    // Example: index 0x7FFFFF80 plus 128 gives 0x80000000, which reads back as a negative int32_t
    // that BlockInside then rejects.
    return static_cast<int32_t>(static_cast<uint32_t>(index) + static_cast<uint32_t>(by));
}

bool BlockInside(int32_t index, std::size_t size, int block)
{
    // True when the whole block lies in the buffer. Example: size 256 and block 128 accept indexes
    // 0 to 128; 129 or any negative index fails. int64_t keeps size - block from wrapping.
    return index >= 0 && int64_t(index) <= int64_t(size) - block;
}

} // namespace

// Header and code into the frame; parameters follow from byte 3.
void BoxLink::compose(uint8_t code)
{
    // 0x5A then 0xA5 lead every frame, and the command code is the third byte.
    txFrame_[0] = 0x5A;
    txFrame_[1] = 0xA5;
    txFrame_[2] = code;
}

// A parameterless command with a reply the host only counts; true when the reply came.
bool BoxLink::simpleCommand(uint8_t code)
{
    // Needs an open port, no latched error and the link online.
    if (!gateOpen(Gate::Link))
        return false;
    std::lock_guard<std::recursive_mutex> lock(linkLock_);
    compose(code);
    transact(3, 1);
    return replyArrived();
}

void BoxLink::identify()
{
    if (!gateOpen(Gate::Link))
        return;
    std::lock_guard<std::recursive_mutex> lock(linkLock_);
    compose(0x01);
    transact(3, 5);
    if (replyArrived()) {
        uint8_t reply[5];
        copyReply(reply, 5);
        // Reply byte 1 as '1' or '2' picks the model, anything else gives Unknown; byte 4 is kept
        // as the board code.
        boardModel_ = reply[1] == '1' ? BoardModel::VESKARO
                    : reply[1] == '2' ? BoardModel::TOLMERA
                                      : BoardModel::Unknown;
        boardCode_ = reply[4];
    }
    // identified fires even when the reply did not arrive, with the previous model and code left
    // in place.
    if (events_.identified)
        events_.identified();
}

void BoxLink::linkStart()
{
    if (!gateOpen(Gate::Link))
        return;
    std::lock_guard<std::recursive_mutex> lock(linkLock_);
    compose(0x02);
    txFrame_[3] = 10;
    txFrame_[4] = 10;
    transact(5, 1);
    // checkAck latches the error and takes the link down unless the reply byte is 0x81.
    checkAck();
}

void BoxLink::downloadConfig(std::span<const uint8_t, ConfigImageBytes> image)
{
    if (!gateOpen(Gate::Link))
        return;
    std::lock_guard<std::recursive_mutex> lock(linkLock_);
    compose(0x03);
    // The whole configuration image follows the header, so the frame is 3 + ConfigImageBytes long.
    std::memcpy(txFrame_ + 3, image.data(), ConfigImageBytes);
    transact(3 + ConfigImageBytes, 1);
    checkAck();
}

bool BoxLink::pollState(std::span<uint8_t, BoxStateBytes> state)
{
    // A reply that did not arrive whole is not shown: state keeps the last real one.
    if (!pollStateQuietly(state))
        return false;
    if (events_.stateReceived) {
        StateSnapshot shown;
        // The event gets its own copy, apart from the caller's span.
        std::memcpy(shown.data(), state.data(), BoxStateBytes);
        events_.stateReceived(shown);
    }
    return true;
}

bool BoxLink::pollStateQuietly(std::span<uint8_t, BoxStateBytes> state)
{
    if (!gateOpen(Gate::Link))
        return false;
    std::lock_guard<std::recursive_mutex> lock(linkLock_);
    compose(0x04);
    transact(3, BoxStateBytes);
    // On a failed reply state is left as it was.
    if (!replyArrived())
        return false;
    copyReply(state.data(), BoxStateBytes);
    return true;
}

void BoxLink::sendKeys(std::span<const uint8_t, KeyDriveBytes> keys)
{
    if (!gateOpen(Gate::Link))
        return;
    std::lock_guard<std::recursive_mutex> lock(linkLock_);
    compose(0x06);
    std::memcpy(txFrame_ + 3, keys.data(), KeyDriveBytes);
    // The reply is only awaited, not read; a failure shows only through the link error.
    transact(3 + KeyDriveBytes, 1);
}

void BoxLink::setClocks(int clk0, int clk1)
{
    if (!gateOpen(Gate::Link))
        return;
    std::lock_guard<std::recursive_mutex> lock(linkLock_);
    compose(0x07);
    // Each clock index is cut to its low byte; for example 300 sends 44.
    txFrame_[3] = static_cast<uint8_t>(clk0);
    txFrame_[4] = static_cast<uint8_t>(clk1);
    transact(5, 1);
}

void BoxLink::stop()
{
    simpleCommand(0x10);
}

void BoxLink::stopBoard()
{
    stop();
    // Cleared even when the stop command failed.
    boardRunning_ = false;
    if (events_.boardStopped)
        events_.boardStopped();
}

// ---- logic analyser ---------------------------------------------------------------------------

void BoxLink::captureStart(uint8_t rateCode, uint8_t triggerMask, uint8_t triggerValue)
{
    if (!gateOpen(Gate::Link))
        return;
    std::lock_guard<std::recursive_mutex> lock(linkLock_);
    compose(0x08);
    txFrame_[3] = rateCode;
    txFrame_[4] = triggerMask;
    txFrame_[5] = triggerValue;
    transact(6, 1);
}

bool BoxLink::sampleBegin()
{
    return simpleCommand(0x09);
}

bool BoxLink::sampleEnd()
{
    return simpleCommand(0x0A);
}

bool BoxLink::sampleBlock(std::span<uint8_t, SamplePageBytes> page)
{
    if (!gateOpen(Gate::Link))
        return false;
    std::lock_guard<std::recursive_mutex> lock(linkLock_);
    compose(0x0B);
    // One try only, so a lost block costs one time-out rather than three.
    transact(3, BlockSize, TryPolicy::Once);
    // Only a whole reply goes into the page; the index moves on either way.
    const bool whole = replyArrived();
    if (whole && BlockInside(sampleIndex_, SamplePageBytes, BlockSize))
        copyReply(page.data() + sampleIndex_, BlockSize);
    // The index moves on after a failed reply too, so the next block lands at its own place; a
    // failed block leaves its bytes of page unchanged.
    sampleIndex_ = Advance(sampleIndex_, BlockSize);
    return whole;
}

// ---- memory -----------------------------------------------------------------------------------

bool BoxLink::memoryBegin()
{
    if (!gateOpen(Gate::Link))
        return false;
    std::lock_guard<std::recursive_mutex> lock(linkLock_);
    // Zeroed before the command is sent, so even a failed begin restarts the position.
    memoryIndex_ = 0;
    compose(0x0C);
    transact(3, 1);
    return replyArrived();
}

bool BoxLink::memoryEnd()
{
    return simpleCommand(0x0D);
}

bool BoxLink::memoryBlockUp(std::span<uint8_t, MemoryBytes> image)
{
    if (!gateOpen(Gate::Link))
        return false;
    std::lock_guard<std::recursive_mutex> lock(linkLock_);
    compose(0x0E);
    transact(3, BlockSize, TryPolicy::Once);
    const bool whole = replyArrived();
    if (whole && BlockInside(memoryIndex_, MemoryBytes, BlockSize))
        copyReply(image.data() + memoryIndex_, BlockSize);
    memoryIndex_ = Advance(memoryIndex_, BlockSize);
    return whole;
}

bool BoxLink::memoryBlockDown(std::span<const uint8_t, MemoryBytes> image)
{
    if (!gateOpen(Gate::Link))
        return false;
    std::lock_guard<std::recursive_mutex> lock(linkLock_);
    compose(0x0F);
    // Outside the image the frame carries zeros, so the box still gets a block of the full length.
    if (BlockInside(memoryIndex_, MemoryBytes, BlockSize))
        std::memcpy(txFrame_ + 3, image.data() + memoryIndex_, BlockSize);
    else
        std::memset(txFrame_ + 3, 0, BlockSize); // past the image: nothing of it to send
    // Moves on before transact, so a failed send still advances by one block.
    memoryIndex_ = Advance(memoryIndex_, BlockSize);
    transact(3 + BlockSize, 1, TryPolicy::Once);
    return replyArrived();
}

// True when the begin, every block and the end went through. After a failure the remaining
// commands return at once and the bar still runs to its end.
bool BoxLink::memoryTransfer(const char* caption, const std::function<bool()>& block, const Cancelled& cancelled)
{
    // One progress step per block of 128 bytes.
    constexpr int Blocks = int(MemoryBytes) / BlockSize;
    if (events_.showProgress)
        events_.showProgress(Blocks, caption);
    memoryIndex_ = 0;
    bool whole = memoryBegin();
    for (int k = 0; k < Blocks; ++k) {
        if (cancelled && cancelled()) {
            whole = false;
            break;
        }
        // block() is evaluated before whole, so each block is still attempted after an earlier
        // failure.
        whole = block() && whole;
        if (events_.stepProgress)
            events_.stepProgress();
    }
    // The end command is sent also after a cancel or a failed block.
    whole = memoryEnd() && whole;
    if (events_.hideProgress)
        events_.hideProgress();
    return whole;
}

bool BoxLink::memoryUpload(std::span<uint8_t, MemoryBytes> image, const Cancelled& cancelled)
{
    // Into the scratch image first: the image changes only when all of it arrived.
    const std::span<uint8_t, MemoryBytes> scratch(memoryScratch_.data(), MemoryBytes);
    std::memcpy(scratch.data(), image.data(), MemoryBytes);
    const bool whole = memoryTransfer("上传存储器数据...", [&] { return memoryBlockUp(scratch); }, cancelled);
    if (whole)
        std::memcpy(image.data(), scratch.data(), MemoryBytes);
    return whole;
}

bool BoxLink::memoryDownload(std::span<const uint8_t, MemoryBytes> image, const Cancelled& cancelled)
{
    // No scratch copy here: the image is only read.
    return memoryTransfer("下传存储器数据...", [&] { return memoryBlockDown(image); }, cancelled);
}

// ---- configuration-board exchange (gate: port only) -------------------------------------------

void BoxLink::configSelect(uint8_t value)
{
    // Only the port gate: these commands run while offline as well, as long as the port is open
    // and no error is latched.
    if (!gateOpen(Gate::Port))
        return;
    std::lock_guard<std::recursive_mutex> lock(linkLock_);
    compose(0x31);
    txFrame_[3] = value;
    transact(4, 1);
    checkAck();
}

void BoxLink::configAddress(uint32_t value)
{
    if (!gateOpen(Gate::Port))
        return;
    std::lock_guard<std::recursive_mutex> lock(linkLock_);
    compose(0x32);
    // The address goes big-endian into bytes 3 to 6; for example 0x00012345 sends 00 01 23 45.
    txFrame_[3] = static_cast<uint8_t>(value >> 24);
    txFrame_[4] = static_cast<uint8_t>(value >> 16);
    txFrame_[5] = static_cast<uint8_t>(value >> 8);
    txFrame_[6] = static_cast<uint8_t>(value);
    // The address is also the buffer position for the reads and writes that follow; an address
    // above INT32_MAX turns negative and BlockInside rejects it.
    configIndex_ = static_cast<int32_t>(value);
    transact(7, 1);
    checkAck();
}

bool BoxLink::configRead()
{
    if (!gateOpen(Gate::Port))
        return false;
    std::lock_guard<std::recursive_mutex> lock(linkLock_);
    compose(0x33);
    transact(3, ConfigBlockSize, TryPolicy::Once);
    const bool whole = replyArrived();
    if (whole && BlockInside(configIndex_, ConfigBufferSize, ConfigBlockSize))
        copyReply(configBuffer_.data() + configIndex_, ConfigBlockSize);
    // Moves on by 64 whether or not the reply arrived or fitted the buffer.
    configIndex_ = Advance(configIndex_, ConfigBlockSize);
    return whole;
}

bool BoxLink::configWrite()
{
    if (!gateOpen(Gate::Port))
        return false;
    std::lock_guard<std::recursive_mutex> lock(linkLock_);
    compose(0x34);
    if (BlockInside(configIndex_, ConfigBufferSize, ConfigBlockSize))
        std::memcpy(txFrame_ + 3, configBuffer_.data() + configIndex_, ConfigBlockSize);
    else
        std::memset(txFrame_ + 3, 0, ConfigBlockSize); // an address past the buffer: nothing to send
    configIndex_ = Advance(configIndex_, ConfigBlockSize);
    transact(3 + ConfigBlockSize, 1, TryPolicy::Once);
    // checkAck runs before replyArrived, so a wrong ack byte also makes the result false.
    checkAck();
    return replyArrived();
}
