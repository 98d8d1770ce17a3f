#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <type_traits>

// The console log: one line per call on stderr,
// "2026-12-18 10:13:19.123 nerid[pid:tid] text".
// Format strings are the system's own: "%@" an object's text, "%i" and "%f" as printf has them
// ("%f" of 0.08 is 0.080000), "%%" a percent sign. Safe to call from any thread.
namespace Log {

class Arg
{
public:
    Arg(const QString& s) : m_kind(Text), m_text(s) {}
    Arg(const char* s) : m_kind(Text), m_text(QString::fromUtf8(s)) {}
    Arg(const QByteArray& s) : m_kind(Text), m_text(QString::fromUtf8(s)) {}
    template <typename T>
    requires std::is_integral_v<T> Arg(T v) : m_kind(Integer), m_int(static_cast<long long>(v)) {}
    Arg(double v) : m_kind(Real), m_real(v) {}
    Arg(float v) : m_kind(Real), m_real(v) {}

    // How the argument reads for "%@", "%i" and "%f".
    QString asObject() const;
    QString asInteger() const;
    QString asReal() const;

private:
    enum Kind
    {
        Text,
        Integer,
        Real
    } m_kind;
    QString m_text;
    long long m_int = 0;
    double m_real = 0.0;
};

QString format(const char* fmt, std::initializer_list<Arg> args);
void write(const QString& text);
// Each text a line as write() writes it, all in one output: a search logs thousands of terms.
void writeLines(const QStringList& texts);

template <typename... A> void log(const char* fmt, const A&... args)
{
    write(format(fmt, {Arg(args)...}));
}

// Receives the text of every line (without the prefix) besides stderr; tests read it.
using Sink = std::function<void(const QString& text)>;
void setSink(Sink sink);

// Collects the lines written while it lives (on every thread); for tests.
class Capture
{
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    QStringList lines() const;
    void clear();
    // Index of the first line equal to text at or after from, or -1.
    int indexOf(const QString& text, int from = 0) const;

private:
    friend void write(const QString& text);
    friend void writeLines(const QStringList& texts);
    struct Data;
    Data* d;
};

// Silences stderr output (the sink still receives lines); for tests and benchmarks.
void setQuiet(bool quiet);

} // namespace Log
