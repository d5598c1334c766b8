#include "session/SingerRotation.h"

#include <algorithm>

namespace vendrel {

void TSingerRotation::Join(const std::string& Name)
{
    if (Name.empty() || std::find(FSingers.begin(), FSingers.end(), Name) != FSingers.end())
        return;
    // A round runs through the singers in join order, so the end of the list is
    // the end of the round that is on: the newcomer sings before those who
    // already had their turn in it sing again.
    FSingers.push_back(Name);
}

void TSingerRotation::Remove(const std::string& Name)
{
    const auto It = std::find(FSingers.begin(), FSingers.end(), Name);
    if (It == FSingers.end())
        return;
    const std::size_t Index = std::size_t(It - FSingers.begin());
    FSingers.erase(It);
    if (Index < FNext)
        --FNext;
    if (FNext >= FSingers.size())
        FNext = 0;
}

void TSingerRotation::Sang(const std::string& Name)
{
    if (Name.empty())
        return;
    Join(Name);
    const auto It = std::find(FSingers.begin(), FSingers.end(), Name);
    FNext = (std::size_t(It - FSingers.begin()) + 1) % FSingers.size();
}

void TSingerRotation::Clear()
{
    FSingers.clear();
    FNext = 0;
}

std::vector<std::size_t> TSingerRotation::Order(const std::vector<std::string>& SingerOfSong) const
{
    // The turn order: from the next turn round to the one before it, then the
    // singers who have not joined yet.
    std::vector<std::string> Turns;
    for (std::size_t I = 0; I < FSingers.size(); ++I)
        Turns.push_back(FSingers[(FNext + I) % FSingers.size()]);
    for (const std::string& S : SingerOfSong)
        if (!S.empty() && std::find(Turns.begin(), Turns.end(), S) == Turns.end())
            Turns.push_back(S);

    // Each singer's songs in queue order.
    std::vector<std::vector<std::size_t>> SongsOf(Turns.size());
    std::vector<std::size_t> Unsung;
    std::size_t Rounds = 0;
    for (std::size_t I = 0; I < SingerOfSong.size(); ++I) {
        if (SingerOfSong[I].empty()) {
            Unsung.push_back(I);
            continue;
        }
        const std::size_t T = std::size_t(std::find(Turns.begin(), Turns.end(), SingerOfSong[I]) - Turns.begin());
        SongsOf[T].push_back(I);
        Rounds = std::max(Rounds, SongsOf[T].size());
    }

    std::vector<std::size_t> Order;
    Order.reserve(SingerOfSong.size());
    for (std::size_t Round = 0; Round < Rounds; ++Round)
        for (const auto& Songs : SongsOf)
            if (Round < Songs.size())
                Order.push_back(Songs[Round]);
    Order.insert(Order.end(), Unsung.begin(), Unsung.end());
    return Order;
}

} // namespace vendrel
