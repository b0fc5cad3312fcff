// The log of a rip: plain text lines that a reader or a checker can judge it by (the date, the
// drive and its settings, the output type and encoder settings, the table of contents, the disc
// IDs, per track its file, checksums, peak level, extraction speed, the reads it took, the
// first-read check's and the re-reads' results, its pre-emphasis flag and AccurateRip verdict, and
// the verdict of the whole rip), signed at the end by a line of its own,
//   SHA-256 <64 lower-case hex digits>
// whose digest is that of every byte of the log before that line (all the lines above it with
// their line feeds, UTF-8). Anyone can check it with `head -n -1 LOG | sha256sum`; it shows that
// the log was not changed by accident, not who wrote it.
#pragma once

#include <string>

struct ZylRipPlan;
struct ZylRipResult;

class CZylRipLog {
  public:
    void Line(const std::string& text = "") { m_text += text + "\n"; }
    // The log with its last line.
    std::string Finish() const;
    const std::string& Text() const { return m_text; }

  private:
    std::string m_text;
};

// The SHA-256 of the bytes as 64 lower-case hex digits.
std::string ZylSha256Hex(const std::string& bytes);

// The signed log of a rip's plan and what came of it.
std::string ZylRipLogText(const ZylRipPlan& plan, const ZylRipResult& result);
