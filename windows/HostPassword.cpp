/*
 * Makes and checks password hashes kept as one text of four fields joined by '$': scheme, rounds,
 * salt and key, the last two in hex. Checking derives a key from the typed password with the
 * stored salt and rounds, then compares it with the stored key.
 */
#include "windows/HostPassword.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QPasswordDigestor>
#include <QRandomGenerator>

namespace vendrel {

namespace {

constexpr int Rounds = 100'000;
constexpr int KeyBytes = 32;

QByteArray Derive(const std::string& Password, const QByteArray& Salt, int Iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, QByteArray::fromStdString(Password), Salt,
                                              Iterations, KeyBytes);
}

} // namespace

std::string HostPasswordHash(const std::string& Password)
{
    if (Password.empty())
        return {};
    QByteArray Salt(16, '\0');
    // Filled as 32-bit words: 16 / 4 = 4 of them, so the size must stay a multiple of 4.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(Salt.data()), Salt.size() / 4);
    return "pbkdf2-sha256$" + std::to_string(Rounds) + "$" + Salt.toHex().toStdString() + "$" +
           Derive(Password, Salt, Rounds).toHex().toStdString();
}

bool HostPasswordMatches(const std::string& Kept, const std::string& Typed)
{
    const QList<QByteArray> Parts = QByteArray::fromStdString(Kept).split('$');
    if (Parts.size() != 4 || Parts[0] != "pbkdf2-sha256" || Typed.empty())
        return false;
    bool Ok = false;
    // The count comes from the text, so hashes made before a change of Rounds still match.
    const int Iterations = Parts[1].toInt(&Ok);
    if (!Ok || Iterations < 1 || Iterations > 10'000'000)
        return false;
    const QByteArray Expected = QByteArray::fromHex(Parts[3]);
    // The loop below reads KeyBytes bytes from Expected, so a shorter key must end here.
    if (Expected.size() != KeyBytes)
        return false;
    const QByteArray Got = Derive(Typed, QByteArray::fromHex(Parts[2]), Iterations);
    // Compared in constant time: no early way out to time.
    unsigned char Diff = 0;
    for (int I = 0; I < KeyBytes; ++I)
        Diff |= static_cast<unsigned char>(Got[I] ^ Expected[I]);
    return Diff == 0;
}

} // namespace vendrel
