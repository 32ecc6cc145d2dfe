#pragma once
#include <QString>

// The maker's addresses and the credit line of the About window, kept together so that a change of site or
// mailbox is one edit.
namespace app {

inline const QString kSiteAddress = QStringLiteral("https://murrelix.example.org");
inline const QString kMailAddress = QStringLiteral("info@murrelix.example.org");
// The product name joined to its version, the way mail clients show a subject without spaces.
inline const QString kMailSubject = QStringLiteral("Murrelix_v.1.0.0");
inline const QString kCreditLine = QStringLiteral("© 2026 Murrelix");

} // namespace app
