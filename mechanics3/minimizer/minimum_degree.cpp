#include "mechanics3/minimizer/minimum_degree.hpp"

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

std::vector<int> minimumDegreeOrder(const SparsePattern& matrix)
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
