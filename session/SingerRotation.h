#pragma once
// TSingerRotation: the fair order of a karaoke night. Singers take turns in the
// order they joined, one song a turn; a singer's further songs wait for their next
// turn, and a singer who joins late comes in at the end of the round that is on.
//
//   TSingerRotation Rotation;
//   Rotation.Join("Ann"); Rotation.Join("Bo");
//   auto Order = Rotation.Order({"Ann", "Ann", "Bo"});   // {0, 2, 1}
//   Queue.Reorder(Order);
//   Rotation.Sang("Ann");                                // Bo's turn next
//
// Songs without a singer (the host's own) come after every singer's songs, in
// their order. Names are compared as they are (CleanSingerName makes them so).
// No Qt; window thread.

#include <cstddef>
#include <string>
#include <vector>

namespace vendrel {

class TSingerRotation {
public:
    // Adds a singer at the end of the rotation; a known or empty name does nothing.
    void Join(const std::string& Name);
    // Takes a singer out of the rotation (their songs are the caller's to remove).
    void Remove(const std::string& Name);
    // Name's song has started: the turn after them is next. An unknown singer joins.
    void Sang(const std::string& Name);
    void Clear();

    // The singers in join order, and whose turn is next (an index into Singers(),
    // 0 when there are none).
    const std::vector<std::string>& Singers() const { return FSingers; }
    std::size_t NextTurn() const { return FNext; }

    // The play order of a queue whose songs have these singers ("" for none):
    // Order[i] is the queue index that plays i-th. Singers not joined yet take
    // their turns behind the joined ones, in the order they first appear.
    std::vector<std::size_t> Order(const std::vector<std::string>& SingerOfSong) const;

private:
    std::vector<std::string> FSingers;
    std::size_t FNext = 0;
};

} // namespace vendrel
