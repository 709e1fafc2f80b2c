// Shape checks and the views of the caller's arrays.
#include "ArrayArguments.h"

#include <fmt/format.h>

#include <optional>
#include <string>

namespace crustdens::python {

namespace {

// Turns Python objects into the plain pointers and sizes the core reads, and keeps the arrays that
// own the memory as members beside them. Records pass through RowArray, which converts them to
// C-ordered doubles and checks the columns, before the two row counts are compared. A grid keeps
// float32 or float64 values in place when MatrixView can express their strides, and is converted
// to doubles otherwise. Views are filled only after the shape checks, and a failed check throws
// with the argument's name in front.
std::string ShapeText(const py::array& a) {
  std::string text = "(";
  for (py::ssize_t d = 0; d < a.ndim(); ++d) text += (d ? ", " : "") + std::to_string(a.shape(d));
  // A single dimension gets the trailing comma of a Python tuple: 5 elements give "(5,)", a 2 by 3
  // array "(2, 3)".
  return text + (a.ndim() == 1 ? ",)" : ")");
}

DoubleRows RowArray(const py::object& object, const char* name, std::size_t columns) {
  // ensure() gives an empty handle instead of throwing when the conversion fails, hence the test
  // that follows. An array that already holds C-ordered doubles is not copied.
  DoubleRows rows = DoubleRows::ensure(object);
  if (!rows) throw py::type_error(fmt::format("{}: expected a path or an array of numbers", name));
  if (rows.ndim() != 2 || rows.shape(1) != static_cast<py::ssize_t>(columns)) {
    throw py::value_error(
        fmt::format("{}: expected an array of shape (N, {}), got shape {}", name, columns, ShapeText(rows)));
  }
  return rows;
}

// A view of a float32 or float64 matrix in place; empty when its strides are not whole elements.
template <typename T>
std::optional<NodeMatrix<T>> MatrixView(const py::array& a) {
  constexpr auto size = static_cast<py::ssize_t>(sizeof(T));
  // numpy strides count bytes, while the view steps in elements. Doubles with 3 columns have
  // strides 24 and 8, which become 3 and 1; a stride of 12 bytes has no whole step for a double.
  // Both strides are read, so the array must be 2-D.
  if (a.strides(0) % size != 0 || a.strides(1) % size != 0) return std::nullopt;
  return NodeMatrix<T>{static_cast<const T*>(a.data()), a.strides(0) / size, a.strides(1) / size};
}

}  // namespace

RecordArrays::RecordArrays(const py::object& boundaries, const py::object& densities)
    : boundaries_(RowArray(boundaries, "boundaries", RecordRows::kBoundaryColumns)),
      densities_(RowArray(densities, "densities", RecordRows::kDensityColumns)) {
  if (boundaries_.shape(0) != densities_.shape(0)) {
    throw py::value_error(
        fmt::format("densities: {} rows for the {} rows of boundaries; the two must be aligned",
                    densities_.shape(0), boundaries_.shape(0)));
  }
  // The pointers lead into the buffers held by boundaries_ and densities_, so they are valid only
  // while those members hold the same arrays.
  rows_ = RecordRows{boundaries_.data(), densities_.data(), static_cast<std::size_t>(boundaries_.shape(0))};
}

GridArguments::GridArguments(const py::object& values, const py::object& x, const py::object& y)
    : x_(DoubleRows::ensure(x)), y_(DoubleRows::ensure(y)) {
  if (!x_ || !y_) throw py::type_error("grid: the coordinates must be arrays of numbers");
  if (x_.ndim() != 1 || y_.ndim() != 1) throw py::value_error("grid: the coordinates must be 1-D arrays");
  py::array array = py::array::ensure(values);
  if (!array) throw py::type_error("grid: the values must be an array of numbers");
  const py::dtype type = array.dtype();
  // The types are compared by identity, so a float in another byte order matches neither and is
  // converted below.
  const bool single = type.is(py::dtype::of<float>());
  const bool isDouble = type.is(py::dtype::of<double>());
  // The rank is tested before MatrixView because that reads two strides. An array of another rank
  // passes through here and is refused by the shape check.
  if ((!single && !isDouble) ||
      (array.ndim() == 2 && (single ? !MatrixView<float>(array) : !MatrixView<double>(array)))) {
    array = DoubleRows::ensure(array);
    if (!array) throw py::type_error("grid: the values must be an array of numbers");
  }
  if (array.ndim() != 2 || array.shape(0) != y_.shape(0) || array.shape(1) != x_.shape(0)) {
    throw py::value_error(
        fmt::format("grid: values of shape {} do not match {} y and {} x coordinates; "
                    "expected (len(y), len(x))",
                    ShapeText(array), y_.shape(0), x_.shape(0)));
  }
  values_ = array;
  // The type is read again because the conversion above may have turned the values into doubles,
  // which leaves the earlier flags out of date. Dereferencing the view relies on that same step:
  // strides that do not fit have been replaced by a contiguous copy.
  if (values_.dtype().is(py::dtype::of<float>())) {
    arrays_.values = *MatrixView<float>(values_);
  } else {
    arrays_.values = *MatrixView<double>(values_);
  }
  arrays_.x = x_.data();
  arrays_.nx = static_cast<std::size_t>(x_.shape(0));
  arrays_.y = y_.data();
  arrays_.ny = static_cast<std::size_t>(y_.shape(0));
  // The coordinates are judged last, since this check reads the pointers and counts just filled
  // in.
  if (const std::optional<std::string> fault = GridArraysFault(arrays_)) {
    throw py::value_error("grid: " + *fault);
  }
}

}  // namespace crustdens::python
