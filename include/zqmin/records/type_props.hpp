// What a force field knows about each of its atom types, and the short names that types go by.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace zq {

/// The name of a type or typing rule: at most eight characters, compared as one machine word.
class TypeName {
public:
    static constexpr std::size_t maxLength = 8;

    constexpr TypeName() = default;
    constexpr TypeName(const char* text) : TypeName(std::string_view(text)) {}
    constexpr TypeName(std::string_view text) { text.copy(text_.data(), maxLength); }

    constexpr const char* c_str() const { return text_.data(); }
    constexpr std::string_view view() const { return c_str(); }
    constexpr bool empty() const { return text_[0] == '\0'; }
    constexpr bool startsWith(std::string_view prefix) const
    {
        return std::string_view(text_.data(), maxLength).starts_with(prefix);
    }
    friend constexpr bool operator==(const TypeName& a, const TypeName& b) { return a.word() == b.word(); }

private:
    constexpr std::uint64_t word() const
    {
        const auto& t = text_;
        return std::bit_cast<std::uint64_t>(std::array{t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]});
    }

    std::array<char, maxLength + 1> text_{};
};

/// Coordination classes (X classes). They are ints because hints and parameter files may name any number.
namespace coordination {
constexpr int none = 0;
constexpr int terminal = 1;
constexpr int linear = 2;
constexpr int trigonal = 3;
constexpr int tetrahedral = 4; ///< also bent and pyramidal
constexpr int bipyramidal = 5;
constexpr int octahedral = 6; ///< also square planar and square pyramidal
constexpr int ligandPoint = 7;
constexpr int fourSingleAndAromatic = 9;
constexpr int undefined = 50;
} // namespace coordination

/// The charge or dative-bond mark of a type: "+", "-" or "*" in a parameter file.
enum class ChargeMark : int { None = 0, Plus = 1, Minus = -1, Bridging = -33 };

/// The column names are Halgren's (J. Comput. Chem. 17, 490 and 520).
struct TypeProps {
    std::array<int, 5> defLevel{}; ///< ever more general types to look parameters up by; 0 is the wildcard
    int anum = 0;                  ///< atomic number
    int crd = 0;                   ///< bonded neighbours
    int val = 0;                   ///< valence
    int pilp = 0;                  ///< has a lone pair that can join a pi system
    int mltb = 0;                  ///< order of its multiple bond; 1 for a strongly delocalised single bond
    int arom = 0;
    int lin = 0;
    int sbmb = 0; ///< can form a single bond between multiple bonds
    ChargeMark chgMark = ChargeMark::None;
    int xClass = coordination::none;
    char daMark = '-'; ///< hydrogen-bond donor 'D' or acceptor 'A'
    double chrg = 0;   ///< formal charge, e; see hasComputedCharge
    double alpha = 0;  ///< polarisability, Å³
    double vdwN = 0;   ///< effective number of valence electrons
    double vdwA = 0;   ///< scale of the van der Waals radius
    double vdwG = 0;   ///< scale of the well depth
    double pbci = 0;   ///< partial bond charge increment, e
    double fcadj = 0;  ///< share of the formal charge that each neighbour takes
    double auxValue = 0;
    double typePolarisability = 0; ///< AMBER only, Å³

    /// Such a type shares a charge with its surroundings, and the typer works out how much.
    constexpr bool hasComputedCharge() const { return chrg > 99; }
};

/// The type of ligand points and other dummy atoms.
constexpr int dummyType = -1;

/// TypeProps by type number. A parameter file's table never changes once it is read: each molecule
/// works on a copy, to which its own X types are appended. Copies share their rows until one of them is
/// written, so a molecule without X types copies none.
class TypeTable {
public:
    TypeTable() = default;
    TypeTable(const TypeTable&) = default;
    TypeTable& operator=(const TypeTable&) = default;
    TypeTable(TypeTable&& other) noexcept { *this = std::move(other); }
    TypeTable& operator=(TypeTable&& other) noexcept
    {
        rows_ = std::move(other.rows_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        return *this;
    }

    /// Any number may be asked for; one that is not defined has an empty row.
    const TypeProps& operator[](int type) const
    {
        if (static_cast<std::size_t>(type) < size_)
            return data_[type];
        return type == dummyType ? dummyRow : emptyRow;
    }

    /// The row of `type` (0 or more) for writing. The table grows to hold it, or stops sharing its rows, so
    /// earlier references lapse.
    TypeProps& define(int type)
    {
        if (!rows_)
            rows_ = std::make_shared<std::vector<TypeProps>>();
        else if (rows_.use_count() > 1)
            rows_ = std::make_shared<std::vector<TypeProps>>(*rows_);
        if (static_cast<std::size_t>(type) >= rows_->size())
            rows_->resize(static_cast<std::size_t>(type) + 1);
        data_ = rows_->data();
        size_ = rows_->size();
        return (*rows_)[type];
    }

    /// The highest type defined; 0 in an empty table.
    int lastType() const { return size_ == 0 ? 0 : static_cast<int>(size_) - 1; }

private:
    static constexpr TypeProps emptyRow{};
    static constexpr TypeProps dummyRow{.defLevel = {dummyType, dummyType, dummyType, dummyType, 0},
                                        .xClass = coordination::ligandPoint,
                                        .alpha = 1.0,
                                        .vdwN = 5.0,
                                        .vdwA = 0.001,
                                        .vdwG = 0.0001,
                                        .pbci = -0.0};

    std::shared_ptr<std::vector<TypeProps>> rows_;
    const TypeProps* data_ = nullptr; ///< of rows_, for reading without looking through the pointer
    std::size_t size_ = 0;
};

} // namespace zq
