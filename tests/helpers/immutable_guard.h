#pragma once

#include <QString>

#include <string>

namespace corvane::test {

/// Makes a file or folder refuse every change until destroyed, through the file system's immutable flag, which
/// binds root too (permission bits do not). Active() is false where the file system lacks the flag.
class ImmutableGuard
{
public:
    explicit ImmutableGuard(const QString &path);
    ImmutableGuard(const ImmutableGuard &) = delete;
    ImmutableGuard &operator=(const ImmutableGuard &) = delete;
    ~ImmutableGuard();

    bool Active() const { return m_active; }

private:
    std::string m_path;
    bool m_active = false;
};

} // namespace corvane::test
