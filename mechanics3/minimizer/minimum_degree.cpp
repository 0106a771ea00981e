#include "mechanics3/minimizer/minimum_degree.hpp"

#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/output.hpp"

#include <zqmin/builder_steps.h>

#include <algorithm>
#include <utility>

namespace zq {

struct QuotientGraph {
    static constexpr int none = -1;

    struct Vertex {
        std::vector<int> neighbours; ///< by an edge; once eliminated, the members of the element
        std::vector<int> elements;   ///< those it is a member of
        int lastPivot = none;        ///< the last pivot whose element held or met it
        int outside = 0;             ///< of an element: its members that are not in that pivot's
        int degree = 0;
        int previous = none, next = none; ///< among the vertices of equal degree
    };

    std::vector<Vertex> vertices;
    std::vector<int> firstOfDegree;
    int lowestDegree = 0;
    std::vector<int> order;

    int remaining() const { return static_cast<int>(vertices.size() - order.size()); }

    void enqueue(int v, int degree)
    {
        Vertex& vertex = vertices[v];
        vertex.degree = degree;
        vertex.previous = none;
        vertex.next = std::exchange(firstOfDegree[degree], v);
        if (vertex.next != none)
            vertices[vertex.next].previous = v;
        lowestDegree = std::min(lowestDegree, degree);
    }

    void dequeue(int v)
    {
        const Vertex& vertex = vertices[v];
        (vertex.previous == none ? firstOfDegree[vertex.degree] : vertices[vertex.previous].next) =
            vertex.next;
        if (vertex.next != none)
            vertices[vertex.next].previous = vertex.previous;
    }

    int lowestVertex()
    {
        while (firstOfDegree[lowestDegree] == none)
            ++lowestDegree;
        return firstOfDegree[lowestDegree];
    }
};

void mdi_(QuotientGraph& graph, const SparsePattern& matrix)
{
    const int n = matrix.order();
    const SparsePattern mirror = transposed(matrix);
    graph.vertices.resize(n);
    graph.firstOfDegree.assign(n, QuotientGraph::none);
    graph.order.reserve(n);
    for (int v = n - 1; v >= 0; --v) {
        std::vector<int>& neighbours = graph.vertices[v].neighbours;
        neighbours.reserve(matrix.row(v).size() + mirror.row(v).size());
        for (std::span<const int> half : {mirror.row(v), matrix.row(v)})
            neighbours.insert(neighbours.end(), half.begin(), half.end());
        graph.enqueue(v, std::min<int>(neighbours.size(), n - 1));
    }
}

void mdm_(QuotientGraph& graph, int pivot)
{
    std::vector<int> members;
    const auto absorb = [&](int source) {
        for (int v : std::exchange(graph.vertices[source].neighbours, {})) {
            if (std::exchange(graph.vertices[v].lastPivot, pivot) != pivot) {
                graph.dequeue(v);
                members.push_back(v);
            }
        }
    };
    QuotientGraph::Vertex& vertex = graph.vertices[pivot];
    graph.dequeue(pivot);
    graph.order.push_back(pivot);
    vertex.lastPivot = pivot;
    members.reserve(vertex.degree);
    absorb(pivot);
    for (int element : vertex.elements)
        absorb(element);
    vertex.neighbours = std::move(members);
}

void mdp_(QuotientGraph& graph, int pivot)
{
    auto& vertices = graph.vertices;
    std::vector<int>& members = vertices[pivot].neighbours;
    for (int v : members) {
        for (int e : vertices[v].elements) {
            if (std::exchange(vertices[e].lastPivot, pivot) != pivot)
                vertices[e].outside = static_cast<int>(vertices[e].neighbours.size());
            --vertices[e].outside;
        }
    }
    std::erase_if(members, [&](int v) {
        QuotientGraph::Vertex& member = vertices[v];
        std::erase_if(member.neighbours, [&](int w) { return vertices[w].lastPivot == pivot; });
        std::erase_if(member.elements, [&](int e) { return vertices[e].outside <= 0; });
        const bool causesNoFill = member.neighbours.empty() && member.elements.empty();
        if (causesNoFill)
            graph.order.push_back(v);
        return causesNoFill;
    });
}

void mdu_(QuotientGraph& graph, int pivot)
{
    const std::vector<int>& members = graph.vertices[pivot].neighbours;
    for (int v : members) {
        QuotientGraph::Vertex& member = graph.vertices[v];
        auto degree = std::ssize(members) - 1 + std::ssize(member.neighbours);
        for (int e : member.elements)
            degree += graph.vertices[e].outside;
        member.elements.push_back(pivot);
        graph.enqueue(v, std::min<int>(degree, graph.remaining() - 1));
    }
}

// The order of a complete graph, as the elimination takes it: every vertex has the same degree, so the
// last enqueued, the first, goes first; its element then holds every other vertex, in the order of its
// edges (those of the rows that list it, then those of its own row), and each is left with no edge of
// its own and no other element, so they follow in that order.
std::vector<int> completeGraphOrder(const SparsePattern& matrix)
{
    const int n = matrix.order();
    std::vector<int> order;
    if (n == 0)
        return order;
    order.reserve(n);
    order.push_back(0);
    for (int i = 1; i < n; ++i)
        if (std::ranges::find(matrix.row(i), 0) != matrix.row(i).end())
            order.push_back(i);
    const std::span<const int> own = matrix.row(0);
    order.insert(order.end(), own.begin(), own.end());
    return order;
}

std::vector<int> minimumDegreeOrder(const SparsePattern& matrix)
{
    if (matrix.order() > 1 && isComplete(matrix))
        return completeGraphOrder(matrix);
    return eliminateByDegree(matrix);
}

std::vector<int> eliminateByDegree(const SparsePattern& matrix)
{
    QuotientGraph graph;
    mdi_(graph, matrix);
    while (graph.remaining() > 0) {
        const int pivot = graph.lowestVertex();
        mdm_(graph, pivot);
        mdp_(graph, pivot);
        mdu_(graph, pivot);
    }
    return std::move(graph.order);
}

} // namespace zq

// The steps of the ordering for a host, on a graph it holds by handle. Vertices count from 1, as the
// ordering driver's do; each step is refused unless it follows the one before it for the same pivot.

struct MmQuotientGraph {
    enum class Step { Empty, Ready, Merged, Purged };
    zq::QuotientGraph graph;
    Step step = Step::Empty;
    int pivot = 0; ///< from 0, of the step taken last
};

namespace {

constexpr int refused = 1;

/// Whether the host's rows hold only the upper triangle (the diagonal may stand too), ascending, in range.
bool isUpperTriangle(int n, const int* IA, const int* JA)
{
    if (IA[0] != 1) {
        ZQ_printf("ERROR: mdi_: the first row starts at %d, not 1\n", IA[0]);
        return false;
    }
    for (int i = 0; i < n; ++i) {
        if (IA[i + 1] < IA[i] || IA[i + 1] - IA[i] > n - i) {
            ZQ_printf("ERROR: mdi_: row %d holds %d entries\n", i + 1, IA[i + 1] - IA[i]);
            return false;
        }
        for (int e = IA[i] - 1; e < IA[i + 1] - 1; ++e)
            if (JA[e] < i + 1 || JA[e] > n || (e > IA[i] - 1 && JA[e] <= JA[e - 1])) {
                ZQ_printf("ERROR: mdi_: row %d is not an ascending row of the upper triangle\n", i + 1);
                return false;
            }
    }
    return true;
}

bool isEliminated(const zq::QuotientGraph& graph, int v)
{
    return std::ranges::find(graph.order, v) != graph.order.end();
}

/// Whether the pivot may take this step: `before` must be the step taken last, for the same pivot unless
/// a new one is merged.
bool mayTake(const MmQuotientGraph* handle, int pivot, MmQuotientGraph::Step before, const char* routine)
{
    if (!handle) {
        ZQ_printf("ERROR: %s: no graph\n", routine);
        return false;
    }
    const int n = static_cast<int>(handle->graph.vertices.size());
    if (pivot < 1 || pivot > n) {
        ZQ_printf("ERROR: %s: vertex %d is not among the graph's %d\n", routine, pivot, n);
        return false;
    }
    const bool merging = before == MmQuotientGraph::Step::Ready;
    if (handle->step != before || (!merging && handle->pivot != pivot - 1) ||
        (merging && isEliminated(handle->graph, pivot - 1))) {
        ZQ_printf("ERROR: %s: vertex %d is not ready for this step\n", routine, pivot);
        return false;
    }
    return true;
}

} // namespace

MmQuotientGraph* mallocQuotientGraph(void)
{
    return zq::guardedOr<MmQuotientGraph*>(nullptr, [] { return new MmQuotientGraph; });
}

void releaseQuotientGraph(MmQuotientGraph* graph)
{
    delete graph;
}

int mdi_(MmQuotientGraph* graph, int n, const int* IA, const int* JA)
{
    if (!graph || !IA || !JA || n < 1 || n > (1 << 26)) {
        ZQ_printf("ERROR: mdi_: no graph, no rows or an order of %d\n", n);
        return refused;
    }
    if (!isUpperTriangle(n, IA, JA))
        return refused;
    return zq::guarded([&] {
        zq::SparsePattern pattern;
        for (int i = 0; i < n; ++i) {
            for (int e = IA[i] - 1; e < IA[i + 1] - 1; ++e)
                if (JA[e] - 1 != i)
                    pattern.columns.push_back(JA[e] - 1);
            pattern.closeRow();
        }
        graph->graph = {};
        graph->step = MmQuotientGraph::Step::Empty;
        zq::mdi_(graph->graph, pattern);
        graph->step = MmQuotientGraph::Step::Ready;
    });
}

int mdNextPivot(MmQuotientGraph* graph)
{
    if (!graph || graph->step != MmQuotientGraph::Step::Ready)
        return -1;
    return graph->graph.remaining() > 0 ? graph->graph.lowestVertex() + 1 : 0;
}

int mdOrder(const MmQuotientGraph* graph, int* P, int room)
{
    if (!graph || room < 0 || (room > 0 && !P))
        return -1;
    const std::vector<int>& order = graph->graph.order;
    for (std::size_t k = 0; k < order.size() && k < static_cast<std::size_t>(room); ++k)
        P[k] = order[k] + 1;
    return static_cast<int>(order.size());
}

int mdm_(MmQuotientGraph* graph, int pivot)
{
    if (!mayTake(graph, pivot, MmQuotientGraph::Step::Ready, "mdm_"))
        return refused;
    return zq::guarded([&] {
        zq::mdm_(graph->graph, pivot - 1);
        graph->step = MmQuotientGraph::Step::Merged;
        graph->pivot = pivot - 1;
    });
}

int mdp_(MmQuotientGraph* graph, int pivot)
{
    if (!mayTake(graph, pivot, MmQuotientGraph::Step::Merged, "mdp_"))
        return refused;
    return zq::guarded([&] {
        zq::mdp_(graph->graph, pivot - 1);
        graph->step = MmQuotientGraph::Step::Purged;
    });
}

int mdu_(MmQuotientGraph* graph, int pivot)
{
    if (!mayTake(graph, pivot, MmQuotientGraph::Step::Purged, "mdu_"))
        return refused;
    return zq::guarded([&] {
        zq::mdu_(graph->graph, pivot - 1);
        graph->step = MmQuotientGraph::Step::Ready;
    });
}
