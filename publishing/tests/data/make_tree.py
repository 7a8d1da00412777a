#!/usr/bin/env python3
"""Prints the publication document that the tree-mode control file tree.xml
gives for the publishing test's seed and job 8, built from the language's
rules alone: a singlenode's and each multiplenodes row's non-empty fields as
attributes (dates MM/DD/YYYY, integers in decimal), and the queued object
trees with their queued nodes (top level: the tree's type and two more
characters; children: the label, a dot and three more), a node with queued
children a branch, one without an experiment holding its queued slides."""
import xml.etree.ElementTree as ET

# The seed: trees, nodes (id: description, full label, barcode), slides
# (id: barcode, name, fabrication date, first sample), samples, the slides
# listed in nodes' details (node, slide).
trees = [('Tree A', 'A'), ('Tree B', 'B')]
nodes = {101: ('Cells', 'A01', 'N101'), 102: ('Liver', 'A01.001', 'N102'), 103: ('Heart', 'A01.002', 'N103'),
         104: ('Day 1', 'A01.001.001', 'N104'), 105: ('Odd', 'A01.0011', 'N105'),
         106: ('Orphan', 'A02.001', 'N106'), 107: ('Parent', 'A02', 'N107'), 201: ('Other', 'B01', 'N201')}
slides = {1: ('K0001', 'First slide', (2001, 3, 4), 1), 2: ('K0002', 'Second', None, 2),
          3: ('K0003', 'Third', None, 3)}
samples = {1: 'P0001', 2: 'P0002', 3: 'P0003'}
details = [(104, 1), (104, 2), (103, 2), (101, 3)]

# Job 8: both trees, nodes 101 to 106 and 201, slides 1 and 2.
queued_nodes = [101, 102, 103, 104, 105, 106, 201]
queued_slides = [1, 2]


def attributes(element, fields):
    # Only names that can be attributes: a comment in Fields names a column
    # but makes no attribute.
    for name, value in fields:
        if value != '' and not name.startswith('#'):
            element.set(name, value)


def queued_below(label, width):
    return [n for n in queued_nodes
            if nodes[n][1].startswith(label) and len(nodes[n][1]) == len(label) + width]


def node(parent, n):
    description, label, barcode = nodes[n]
    children = queued_below(label + '.', 3)
    kind = 'branch' if children else 'experiment'
    element = ET.SubElement(parent, kind, name=description, fullnodelabel=label, barcode=barcode)
    for child in children:
        node(element, child)
    if not children:
        for slide in (s for d, s in details if d == n and s in queued_slides):
            ET.SubElement(element, 'kiv', barcode=slides[slide][0])


root = ET.Element('publication')
# count(*), max(objectid) of the queued slides into the fields slides and a
# comment.
attributes(ET.SubElement(root, 'job'), [('slides', str(len(queued_slides))), ('#comment', str(max(queued_slides)))])
for s in sorted(queued_slides, key=lambda s: slides[s][0]):
    barcode, name, fab, sample = slides[s]
    element = ET.Element('slide')
    attributes(element, [('barcode', barcode), ('name', name),
                         ('fabdate', '%02d/%02d/%04d' % (fab[1], fab[2], fab[0]) if fab else ''),
                         ('probe', str(sample))])
    root.append(element)
    attributes(ET.SubElement(element, 'sample'), [('barcode', samples[sample])])
for name, kind in trees:
    tree = ET.SubElement(root, 'tree', name=name, type=kind)
    for n in queued_below(kind, 2):
        node(tree, n)

print('<?xml version="1.0"?>')
print(ET.tostring(root, encoding='unicode'))
