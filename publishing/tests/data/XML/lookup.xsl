<?xml version="1.0"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="xml"/>
  <xsl:variable name="labs" select="document('labs.xml')/labs"/>
  <xsl:template match="/publication">
    <slides>
      <xsl:for-each select="slide">
        <slide id="{@barcode}" lab="{$labs/lab[@barcode = current()/@barcode]}"/>
      </xsl:for-each>
    </slides>
  </xsl:template>
</xsl:stylesheet>
