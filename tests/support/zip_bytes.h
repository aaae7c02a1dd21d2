// An in-memory zip archive of named members, for tests that make their own sigrok sessions.
#pragma once

#include <zip.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Each member deflated at level (libzip's default when 0).
inline std::vector<uint8_t> ZipBytes(const std::vector<std::pair<std::string, std::string>>& files, int level = 0)
{
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &ze);
    zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &ze);
    zip_source_keep(src);
    for (const auto& [name, text] : files) {
        const zip_int64_t i = zip_file_add(za, name.c_str(), zip_source_buffer(za, text.data(), text.size(), 0), 0);
        if (level != 0)
            zip_set_file_compression(za, zip_uint64_t(i), ZIP_CM_DEFLATE, zip_uint32_t(level));
    }
    zip_close(za);
    zip_stat_t st;
    zip_source_stat(src, &st);
    std::vector<uint8_t> out(size_t(st.size));
    zip_source_open(src);
    zip_source_read(src, out.data(), st.size);
    zip_source_close(src);
    zip_source_free(src);
    return out;
}
