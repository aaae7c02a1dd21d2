#pragma once
// The box's 32 KB memory from outside: a raw file to start with (boxsim --memory FILE), and
// reading it back, so tests can check an upload, edit and download byte for byte.
#include <cstdint>
#include <string>
#include <vector>

namespace boxsim {

class BoxSim;

// Reads a raw memory image: byte n is address n; at most 32768 bytes are taken, a shorter file
// fills only its own length. false with a reason when the file cannot be read.
bool ReadMemoryFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

// The box memory's current contents, all 32768 bytes.
std::vector<uint8_t> ReadBoxMemory(BoxSim& box);
// Puts bytes into the box memory from address 0 (at most 32768).
void WriteBoxMemory(BoxSim& box, const std::vector<uint8_t>& bytes);

} // namespace boxsim
