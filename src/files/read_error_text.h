#pragma once
// Why a file could not be read, in words a user can act on: Chinese, short, and never the file's
// own bytes.
#include <QString>

#include <string>

// libzip's error code as the reason a sigrok session could not be read.
std::string ZipErrorText(int zipErrorCode);

// A reader's reason made fit for a message: the detail after "reason: " is cut to a few dozen
// characters, and a detail that is not text (control characters, bytes that are no UTF-8) is
// named as such instead of being shown.
QString ReasonText(const std::string& reason);

// Why a file that could not be opened for reading could not: missing, a folder, not readable.
QString OpenFailureText(const QString& path);
