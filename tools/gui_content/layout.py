"""Layouts and skins as data: widgets are placed in a design space (pixels of the parent's design
size) and written with position_real, so that every window scales with the GUI area."""
from xml.sax.saxutils import quoteattr


def fmt(v):
    s = f"{v:.6f}".rstrip("0").rstrip(".")
    return s if s not in ("", "-0") else "0"


class W:
    def __init__(self, type, skin, x, y, w, h, name=None, align="Left Top", props=None, children=None,
                 user=None, layer=None):
        self.type, self.skin = type, skin
        self.x, self.y, self.w, self.h = x, y, w, h
        self.name, self.align = name, align
        self.props = props or {}
        self.children = children or []
        self.user = user or {}
        self.layer = layer

    def add(self, *children):
        self.children.extend(children)
        return self

    def xml(self, pw, ph, indent):
        pad = "    " * indent
        attrs = [f'type={quoteattr(self.type)}', f'skin={quoteattr(self.skin)}',
                 'position_real=' + quoteattr(" ".join(fmt(v) for v in (self.x / pw, self.y / ph, self.w / pw, self.h / ph))),
                 f'align={quoteattr(self.align)}']
        if self.layer:
            attrs.append(f'layer={quoteattr(self.layer)}')
        if self.name:
            attrs.append(f'name={quoteattr(self.name)}')
        out = [pad + "<Widget " + " ".join(attrs) + ">"]
        for k, v in self.props.items():
            out.append(pad + f'    <Property key={quoteattr(k)} value={quoteattr(str(v))}/>')
        for k, v in self.user.items():
            out.append(pad + f'    <UserString key={quoteattr(k)} value={quoteattr(str(v))}/>')
        for child in self.children:
            out.append(child.xml(self.w, self.h, indent + 1))
        out.append(pad + "</Widget>")
        return "\n".join(out)


def layout_text(roots, parent_size):
    pw, ph = parent_size
    body = "\n".join(root.xml(pw, ph, 1) for root in roots)
    return '<?xml version="1.0" encoding="UTF-8"?>\n<MyGUI type="Layout" version="3.2.0">\n' + body + "\n</MyGUI>\n"


def collect_tags(roots, out):
    import re
    for root in roots:
        for v in root.props.values():
            out.update(re.findall(r"#\{([A-Z0-9_]+)\}", str(v)))
        collect_tags(root.children, out)


def collect_names(roots, out):
    for root in roots:
        if root.name:
            out.add(root.name)
        collect_names(root.children, out)
