/*
 * Builds long lists of varied documents that come out the same on each run with the same seed and
 * standard library. One generator is passed by reference into the name builder, so names, folders
 * and dates are drawn from a single stream, and adding or removing a draw changes what follows it.
 * The loop index goes into both the id and the name, which keeps them distinct however the random
 * words fall.
 */
#pragma once

#include <AppModel/LibraryDocument.h>

#include <random>
#include <string>
#include <vector>

namespace ostrel::testing {

// Names as people write them: mixed case, accents, digit runs, punctuation, other scripts.
inline std::string generatedName(std::mt19937& random, std::size_t serial)
{
    static const char* const words[] = { "notes", "Notes", "README", "readme", "Résumé", "resume", "äpfel", "Apfel",
        "zebra", "Zürich", "chapter", "Chapter", "日記", "Ωmega", "draft", "ﬁle", "straße", "STRASSE", "e\u0301cole",
        "école", "x-ray", "x_ray", "2024", "v10", "v9", "Ünïcödé", "naïve", "plan 🚀" };
    // Both bounds are inclusive, hence the minus one.
    std::uniform_int_distribution<std::size_t> word(0, std::size(words) - 1);
    std::uniform_int_distribution<int> number(0, 1200);
    std::uniform_int_distribution<int> parts(1, 3);
    std::string name;
    int count = parts(random);
    for (int part = 0; part < count; ++part) {
        if (!name.empty())
            name += random() % 2 ? " " : "-";
        name += words[word(random)];
        if (random() % 3 == 0)
            name += std::to_string(number(random));
    }
    // The serial keeps every name distinct at every strength of comparison.
    return name + " " + std::to_string(serial) + ".md";
}

// `count` documents in `projects` projects and a few folders, about half of them opened.
inline std::vector<LibraryDocument> generatedDocuments(std::size_t count, unsigned seed = 7)
{
    std::mt19937 random(seed);
    std::vector<LibraryDocument> documents;
    documents.reserve(count);
    for (std::size_t serial = 0; serial < count; ++serial) {
        LibraryDocument document;
        std::array<std::uint8_t, 16> bytes {};
        // Writes the serial big-endian into the last eight bytes, so ids rise with it: serial 258
        // sets bytes[14] to 1 and bytes[15] to 2.
        for (std::size_t shift = 0; shift < 8; ++shift)
            bytes[15 - shift] = static_cast<std::uint8_t>(serial >> (8 * shift));
        document.target = LibraryDocument::Target::pointer(Uuid(bytes));
        document.name = generatedName(random, serial);
        document.place = "Project " + std::to_string(random() % 40) + " \u203A Group " + std::to_string(random() % 12);
        std::string folder = "/home/u/Folder" + std::to_string(random() % 200);
        document.path = folder + "/" + document.name;
        document.location = "Folder" + std::to_string(random() % 200);
        // An odd draw gives a date up to 5,000,000 seconds, about 58 days, after the base; an even
        // one leaves the document unopened.
        if (random() % 2)
            document.openedAt = LibraryDate(std::chrono::seconds(1'700'000'000 + static_cast<long>(random() % 5'000'000)));
        documents.push_back(std::move(document));
    }
    return documents;
}

}
