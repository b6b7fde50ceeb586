// The maker's own data: logo, names, telephone and web addresses. Everything here is a PLACEHOLDER
// of ours, plainly marked as such; a maker fills in this header and images/logo.jpg (180 x 60
// JPEG), and nothing else of the program needs to change.
#pragma once

#include <QString>

// PLACEHOLDER: the logo picture in the resources.
inline const QString MakerLogo = QStringLiteral(":/images/logo.jpg");

// PLACEHOLDER: the company name in Chinese ("sample radio company, placeholder").
inline const QString MakerNameChinese = QStringLiteral("示例无线模块公司（占位）");

// PLACEHOLDER: the company name in English.
inline const QString MakerNameEnglish = QStringLiteral("Example Radio Co. (placeholder)");

// PLACEHOLDER: the telephone number, shown after "TEL:".
inline const QString MakerTelephone = QStringLiteral("000-00000000");

// PLACEHOLDER: the maker's web address, a bare host name without a scheme.
inline const QString MakerWebAddress = QStringLiteral("example.com");

// PLACEHOLDER: the online shop, a full address with its scheme.
inline const QString MakerShopAddress = QStringLiteral("https://shop.example.com/");
